/*
 * Picks the decoder by the data's leading bytes, as format_of tells them, and holds the two limit
 * checks in codec. Both checks return the sentence to show when a limit is passed, and nothing
 * when the picture may go on.
 */
#include "pictures/picture_decode.h"

#include "pictures/picture_formats.h"
#include "pictures/picture_header.h"

namespace quill::pictures {
namespace codec {

std::optional<std::string> size_fault(std::uint64_t width, std::uint64_t height) {
  // Sides within the limit can still make too many pixels: 8000 x 6000 is 48 million and passes,
  // 10000 x 6000 is 60 million and is refused.
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
    return "the picture is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
           " pixels, more than the app takes";
  }
  return std::nullopt;
}

std::optional<std::string> memory_fault(std::uint64_t bytes, const SquareTarget& target) {
  // A need exactly equal to the budget passes.
  if (bytes > target.memory_budget) {
    return "reading the picture would take more than " +
           std::to_string(target.memory_budget >> 20) + " MiB of memory";
  }
  return std::nullopt;
}

}  // namespace codec

Result<gui::RgbaImage> decode_square_picture(std::string_view bytes, const SquareTarget& target) {
  switch (format_of(bytes)) {
    case PictureFormat::Png:
      return codec::png_square(bytes, target);
    case PictureFormat::Jpeg:
      return codec::jpeg_square(bytes, target);
    case PictureFormat::Webp:
      return codec::webp_square(bytes, target);
    case PictureFormat::Tiff:
      return codec::tiff_square(bytes, target);
    case PictureFormat::Unknown:
      break;
  }
  return Failure{"the format of the data is not a known picture format"};
}

}  // namespace quill::pictures
