#include "pictures/picture_decode.h"

#include "pictures/picture_formats.h"

namespace quill::pictures {
namespace codec {

std::optional<std::string> size_fault(std::uint64_t width, std::uint64_t height) {
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
    return "the picture is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
           " pixels, more than the app takes";
  }
  return std::nullopt;
}

std::optional<std::string> memory_fault(std::uint64_t bytes, const SquareTarget& target) {
  if (bytes > target.memory_budget) {
    return "reading the picture would take more than " +
           std::to_string(target.memory_budget >> 20) + " MiB of memory";
  }
  return std::nullopt;
}

}  // namespace codec

namespace {

bool starts_with(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

}  // namespace

Result<gui::RgbaImage> decode_square_picture(std::string_view bytes, const SquareTarget& target) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return codec::png_square(bytes, target);
  if (starts_with(bytes, "\xff\xd8\xff")) return codec::jpeg_square(bytes, target);
  if (starts_with(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
    return codec::webp_square(bytes, target);
  }
  // Classic TIFF, then BigTIFF (64-bit offsets), in either byte order.
  if (starts_with(bytes, std::string_view("II*\0", 4)) ||
      starts_with(bytes, std::string_view("MM\0*", 4)) ||
      starts_with(bytes, std::string_view("II+\0", 4)) ||
      starts_with(bytes, std::string_view("MM\0+", 4))) {
    return codec::tiff_square(bytes, target);
  }
  return Failure{"the format of the data is not a known picture format"};
}

}  // namespace quill::pictures
