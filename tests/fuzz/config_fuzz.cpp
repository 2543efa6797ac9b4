// config.json: any text reads or is refused without a crash, and whatever is read is written
// to a text that reads back equal and is written again the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config_json.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quill::Config;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = quill::records::read_document<Config>(text, &quill::read_config);
  if (!first) return 0;
  const std::string written = quill::config_to_text(*first);
  const auto second = quill::records::read_document<Config>(written, &quill::read_config);
  FUZZ_CHECK(second.ok());
  FUZZ_CHECK(*second == *first);
  FUZZ_CHECK(quill::config_to_text(*second) == written);
  return 0;
}
