// The avatar picture decoder, fed downloaded bytes: a picture of PNG, JPEG, WebP or TIFF within
// the size bounds becomes an image of matching size, anything else a sentence, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "ui/avatar_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto image = quill::ui::decode_avatar_picture(bytes);
  if (!image) {
    FUZZ_CHECK(!image.error().empty());
    return 0;
  }
  const auto width = static_cast<std::uint64_t>(image->width);
  const auto height = static_cast<std::uint64_t>(image->height);
  FUZZ_CHECK(width > 0 && height > 0);
  FUZZ_CHECK(width <= quill::ui::kMaxPictureSide && height <= quill::ui::kMaxPictureSide);
  FUZZ_CHECK(width * height <= quill::ui::kMaxPicturePixels);
  FUZZ_CHECK(image->pixels.size() == width * height);
  return 0;
}
