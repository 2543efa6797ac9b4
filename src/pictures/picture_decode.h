#pragma once
// Reading a picture's centred square at the size it is wanted, within a memory budget. Each
// format streams its rows into the resampler, or shrinks the picture as it decodes, wherever its
// decoder can; a picture that would still need more than the budget is refused from its header,
// before its pixels are decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gui/image.h"
#include "records/result.h"

namespace quill::pictures {

// A picture is refused from its header when a side is longer than this or it holds more pixels
// than kMaxPicturePixels, whatever its format: a full-size 48-megapixel phone photo still passes.
inline constexpr std::uint32_t kMaxPictureSide = 16'384;
inline constexpr std::uint64_t kMaxPicturePixels = 50'000'000;
// Encoders write about ten scans into a progressive JPEG; every scan walks all of the picture's
// blocks again, so a file of empty scans could keep a thread busy for minutes.
inline constexpr int kMaxJpegScans = 100;

// The size the square comes out at, and the most memory its reading may take.
struct SquareTarget {
  // The square's side within the picture, min(width, height), is brought within these bounds.
  int min_side = 1, max_side = 1;
  std::size_t memory_budget = 0;

  int side_for(int crop) const { return std::clamp(crop, min_side, max_side); }
};

// The centred square of a PNG, JPEG, WebP or TIFF picture (told apart by the bytes) at
// target.side_for(its side), in straight RGBA, by a Lanczos-3 filter; or the decoder's description
// of why not.
Result<gui::RgbaImage> decode_square_picture(std::string_view bytes, const SquareTarget& target);

}  // namespace quill::pictures
