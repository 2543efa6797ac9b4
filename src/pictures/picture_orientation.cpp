/*
 * Digs the orientation out of untrusted photo bytes and turns a finished square to match. A JPEG's
 * segments are walked to its Exif block, whose first directory is searched for the tag; data that
 * is cut short or malformed yields kNormal instead of an error. The TIFF decoder takes the value
 * from libtiff and uses only the turning half. The table in reversed_axes serves both the
 * resampler, which gets it before the first row, and the final turn, so a change there affects
 * both.
 */
#include "pictures/picture_orientation.h"

#include <cstring>

namespace quill::pictures::codec {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

}  // namespace

Orientation exif_orientation(std::string_view exif) {
  constexpr std::string_view kHeader("Exif\0\0", 6);
  if (!exif.starts_with(kHeader)) return Orientation::kNormal;
  const std::string_view tiff = exif.substr(kHeader.size());
  if (tiff.size() < 8) return Orientation::kNormal;
  const bool big = tiff.starts_with("MM");
  if (!big && !tiff.starts_with("II")) return Orientation::kNormal;
  // Both readers index without a bounds check, so each caller proves the range first; the size
  // check of 8 above covers u16(2) and u32(4).
  auto u16 = [&](std::size_t at) -> std::uint16_t {
    const auto a = static_cast<unsigned char>(tiff[at]),
               b = static_cast<unsigned char>(tiff[at + 1]);
    return static_cast<std::uint16_t>(big ? a << 8 | b : b << 8 | a);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return big ? std::uint32_t{u16(at)} << 16 | u16(at + 2)
               : std::uint32_t{u16(at + 2)} << 16 | u16(at);
  };
  if (u16(2) != 42) return Orientation::kNormal;
  const std::uint32_t ifd = u32(4);
  // Compared by subtraction once ifd is known to lie inside the block, which leaves room for the
  // two-byte entry count.
  if (ifd > tiff.size() || tiff.size() - ifd < 2) return Orientation::kNormal;
  const std::size_t entries = u16(ifd);
  for (std::size_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes: tag, type, count, value. With ifd at 8 they start at 10, 22, 34.
    const std::size_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > tiff.size()) break;
    if (u16(entry) != kOrientationTag) continue;
    if (u16(entry + 2) != kShortType || u32(entry + 4) != 1) break;
    // Big-endian 00 06 00 00 gives 6 here, where u32 would give 0x60000.
    const std::uint16_t value = u16(entry + 8);  // a short sits at the start of the value field
    if (value >= 1 && value <= 8) return static_cast<Orientation>(value);
    break;
  }
  return Orientation::kNormal;
}

Orientation jpeg_orientation(std::string_view jpeg) {
  constexpr unsigned char kStartOfScan = 0xda, kEnd = 0xd9, kExifSegment = 0xe1;
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 1 < jpeg.size()) {
    if (byte(at) != 0xff) return Orientation::kNormal;
    const unsigned char marker = byte(at + 1);
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == kStartOfScan || marker == kEnd) break;
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // markers without data
    if (at + 2 > jpeg.size()) break;
    // The length counts its own two bytes: 00 10 means 16, so 14 bytes of body. Anything under 2
    // would make length - 2 wrap around.
    const std::size_t length = std::size_t{byte(at)} << 8 | byte(at + 1);
    if (length < 2 || at + length > jpeg.size()) break;
    const std::string_view body = jpeg.substr(at + 2, length - 2);
    // APP1 also carries other data such as XMP, hence the check of the body's start.
    if (marker == kExifSegment && body.starts_with(std::string_view("Exif\0\0", 6))) {
      return exif_orientation(body);
    }
    at += length;
  }
  return Orientation::kNormal;
}

// The reversal applies to the stored axes, before any swap of x and y.
ReversedAxes reversed_axes(Orientation orientation) {
  switch (orientation) {
    case Orientation::kNormal:
      return {false, false};
    case Orientation::kMirrored:
      return {true, false};
    case Orientation::kUpsideDown:
      return {true, true};
    case Orientation::kFlipped:
      return {false, true};
    case Orientation::kTransposed:
      return {false, false};
    case Orientation::kQuarterClockwise:
      return {false, true};
    case Orientation::kTransverse:
      return {true, true};
    case Orientation::kQuarterAnticlockwise:
      return {true, false};
  }
  return {};
}

gui::RgbaImage shown_upright(const gui::RgbaImage& square, Orientation orientation) {
  if (orientation == Orientation::kNormal) return square;
  const int n = square.width;
  const ReversedAxes reversed = reversed_axes(orientation);
  // Relies on the enum's order: values 5 to 8 exchange the axes. For kQuarterClockwise with n = 4,
  // stored (0, 0) becomes (0, 3), then swapped (3, 0), the top right corner.
  const bool swapped = orientation >= Orientation::kTransposed;
  gui::RgbaImage out(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Where the stored pixel (x, y) is shown.
      const int sx = reversed.x ? n - 1 - x : x, sy = reversed.y ? n - 1 - y : y;
      const int to_x = swapped ? sy : sx, to_y = swapped ? sx : sy;
      std::memcpy(&out.pixels[(static_cast<std::size_t>(to_y) * static_cast<std::size_t>(n) +
                               static_cast<std::size_t>(to_x)) *
                              4],
                  &square.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(n) +
                                  static_cast<std::size_t>(x)) *
                                 4],
                  4);
    }
  }
  return out;
}

std::uint64_t turned_copy_bytes(Orientation orientation, int side) {
  if (orientation == Orientation::kNormal) return 0;
  return static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side) * 4;
}

}  // namespace quill::pictures::codec
