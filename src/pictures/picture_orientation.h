#pragma once
// The orientation a camera records in a photo's Exif data: the pixels are stored as the sensor lay
// and the tag says how to turn them to show the picture upright. A picture is read in its stored
// order and its square turned at the end.
#include <cstdint>
#include <string_view>

#include "gui/image.h"

namespace quill::pictures::codec {

// The Exif orientation, 1 to 8; 1 stores the picture as it is shown.
enum class Orientation : std::uint8_t {
  kNormal = 1,
  kMirrored = 2,
  kUpsideDown = 3,
  kFlipped = 4,
  kTransposed = 5,
  kQuarterClockwise = 6,  // shown after a quarter turn clockwise
  kTransverse = 7,
  kQuarterAnticlockwise = 8,
};

// The orientation in an Exif block (the body of a JPEG APP1 segment, starting "Exif\0\0"), or
// kNormal when there is none or it cannot be read.
Orientation exif_orientation(std::string_view exif);

// The orientation in a JPEG's first Exif segment, found by walking its segments up to the
// picture data without keeping any of them; kNormal when there is none.
Orientation jpeg_orientation(std::string_view jpeg);

// Which of the stored picture's axes run backwards when it is shown.
struct ReversedAxes {
  bool x = false, y = false;
};
ReversedAxes reversed_axes(Orientation orientation);

// A square picture in stored order, turned to be shown upright.
gui::RgbaImage shown_upright(const gui::RgbaImage& square, Orientation orientation);
// The copy shown_upright makes of a square of this side, for a decoder's memory budget.
std::uint64_t turned_copy_bytes(Orientation orientation, int side);

}  // namespace quill::pictures::codec
