// Colour text: any text is a colour or none; a colour is opaque and its hex text reads back as
// the same colour. The style names read back the same way.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "records/theme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto color = quill::parse_hex_color(text)) {
    FUZZ_CHECK(color->a == 255);
    const std::string hex = quill::color_to_hex(*color);
    FUZZ_CHECK(hex.size() == 7 && hex[0] == '#');
    FUZZ_CHECK(quill::parse_hex_color(hex) == color);
  }
  if (const auto style = quill::theme_style_from_name(text)) {
    FUZZ_CHECK(quill::theme_style_name(*style) == text);
  }
  return 0;
}
