// The avatar picture decoder, fed downloaded bytes: a picture of PNG, JPEG, WebP or TIFF within
// the size bounds becomes the square image of its disc, no smaller than a disc needs and no larger
// than the largest avatar; anything else a sentence, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "pictures/avatar_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto image = quill::pictures::decode_avatar_picture(bytes);
  if (!image) {
    FUZZ_CHECK(!image.error().empty());
    return 0;
  }
  const auto width = static_cast<std::uint64_t>(image->width);
  const auto height = static_cast<std::uint64_t>(image->height);
  FUZZ_CHECK(width == height);
  constexpr auto kSmallest = static_cast<std::uint64_t>(quill::pictures::kSmallestPictureSide);
  constexpr auto kLargest = static_cast<std::uint64_t>(quill::pictures::kLargestPictureSide);
  FUZZ_CHECK(width >= kSmallest && width <= kLargest);
  FUZZ_CHECK(image->pixels.size() == width * height);
  return 0;
}
