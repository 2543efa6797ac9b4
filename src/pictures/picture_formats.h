#pragma once
// The formats behind decode_square_picture, one file each, and the bounds they share.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui/image.h"
#include "pictures/picture_decode.h"
#include "records/result.h"

namespace quill::pictures::codec {

using Bytes = std::string_view;

// Why a picture of this announced size is refused, if it is.
std::optional<std::string> size_fault(std::uint64_t width, std::uint64_t height);
// Why reading a picture that needs `bytes` of memory is refused, if it is.
std::optional<std::string> memory_fault(std::uint64_t bytes, const SquareTarget& target);

Result<gui::RgbaImage> png_square(Bytes bytes, const SquareTarget& target);
Result<gui::RgbaImage> jpeg_square(Bytes bytes, const SquareTarget& target);
Result<gui::RgbaImage> webp_square(Bytes bytes, const SquareTarget& target);
Result<gui::RgbaImage> tiff_square(Bytes bytes, const SquareTarget& target);

}  // namespace quill::pictures::codec
