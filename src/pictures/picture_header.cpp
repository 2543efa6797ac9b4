/*
 * Tells a picture's format from its first bytes and finds the size its header announces, without
 * decoding a pixel. header_refusal calls format_of, then the size reader of that format, and
 * passes what it finds to codec::size_fault. The size readers rely on format_of having matched the
 * signature, and check lengths themselves before they use the byte helpers, which check nothing.
 */
#include "pictures/picture_header.h"

#include <cstdint>

#include "pictures/picture_formats.h"

namespace quill::pictures {
namespace {

constexpr const char* kUnknownFormat = "the format of the data is not a known picture format";

struct Size {
  std::uint64_t width = 0, height = 0;
};

bool starts_with(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

std::uint32_t byte_at(std::string_view b, std::size_t i) {
  // Goes through unsigned char because char may be signed: 0xff would otherwise widen to
  // 0xffffffff and spoil the shifts and comparisons.
  return static_cast<unsigned char>(b[i]);
}
std::uint32_t be16(std::string_view b, std::size_t i) {
  return byte_at(b, i) << 8 | byte_at(b, i + 1);
}
std::uint32_t be32(std::string_view b, std::size_t i) {
  return be16(b, i) << 16 | be16(b, i + 2);
}
std::uint32_t le16(std::string_view b, std::size_t i) {
  return byte_at(b, i) | byte_at(b, i + 1) << 8;
}
std::uint32_t le24(std::string_view b, std::size_t i) {
  return le16(b, i) | byte_at(b, i + 2) << 16;
}
std::uint32_t le32(std::string_view b, std::size_t i) {
  return le16(b, i) | le16(b, i + 2) << 16;
}

std::optional<Size> png_size(std::string_view b) {
  // The 8-byte signature, a 4-byte chunk length and the 4-byte chunk name put the width at 16 and
  // the height at 20, so 24 bytes are enough.
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  return Size{be32(b, 16), be32(b, 20)};
}

// The frame header's size, found by walking the segments before the first scan.
std::optional<Size> jpeg_size(std::string_view b) {
  // Skips the two-byte start marker that format_of has matched.
  std::size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (byte_at(b, pos) != 0xff) return std::nullopt;
    const std::uint32_t marker = byte_at(b, pos + 1);
    if (marker == 0xff) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xda || marker == 0xd9) return std::nullopt;   // a scan or the end: no frame
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // no length
      pos += 2;
      continue;
    }
    // The range c0 to cf holds the frame headers except for c4, c8 and cc, which mark other
    // segments and are stepped over like the rest.
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (pos + 9 > b.size()) return std::nullopt;
      // After the marker come two bytes of length and one of sample precision, then the height
      // before the width.
      return Size{be16(b, pos + 7), be16(b, pos + 5)};
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 leads
    // on to 20.
    pos += 2 + be16(b, pos + 2);
  }
  return std::nullopt;
}

std::optional<Size> webp_size(std::string_view b) {
  // The furthest byte read below is at 29, so one check serves all three chunk kinds.
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  // The sides are stored less one, in 24 bits each: a stored 511 means 512.
  if (chunk == "VP8X") return Size{le24(b, 24) + 1u, le24(b, 27) + 1u};
  if (chunk == "VP8L" && byte_at(b, 20) == 0x2f) {
    // Two 14-bit fields, each a side less one, with the width in the low bits.
    const std::uint32_t bits = le32(b, 21);
    return Size{(bits & 0x3fff) + 1u, ((bits >> 14) & 0x3fff) + 1u};
  }
  if (chunk == "VP8 " && b.substr(23, 3) == "\x9d\x01\x2a") {
    // The top two bits of each field are a scaling hint, not part of the size.
    return Size{le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff};
  }
  return std::nullopt;
}

// A classic TIFF's first directory, where it holds its width and length (BigTIFF is left to the
// reader).
std::optional<Size> tiff_size(std::string_view b) {
  if (b.size() < 8 || b[2] == '+' || b[3] == '+') return std::nullopt;
  const bool big_endian = b[0] == 'M';
  auto u16 = [&](std::size_t i) { return big_endian ? be16(b, i) : le16(b, i); };
  auto u32 = [&](std::size_t i) { return big_endian ? be32(b, i) : le32(b, i); };
  const std::size_t directory = u32(4);
  // The first test keeps the unsigned subtraction from wrapping; the second leaves room for the
  // entry count.
  if (directory > b.size() || b.size() - directory < 2) return std::nullopt;
  const std::size_t entries = u16(directory);
  // Dividing avoids an overflowing product. With 100 bytes and the directory at 8, (100 - 8 - 2) /
  // 12 allows 7 entries.
  if ((b.size() - directory - 2) / 12 < entries) return std::nullopt;
  Size size;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = directory + 2 + 12 * i;
    const std::uint32_t tag = u16(at), type = u16(at + 2);
    if ((tag != 256 && tag != 257) || u32(at + 4) != 1) continue;
    // Type 3 is a 16-bit value, held in the first two bytes of the field in either byte order;
    // type 4 is 32-bit. Another type gives 0, which ends as no size found.
    const std::uint64_t value = type == 3 ? u16(at + 8) : type == 4 ? u32(at + 8) : 0;
    (tag == 256 ? size.width : size.height) = value;
  }
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

}  // namespace

PictureFormat format_of(std::string_view bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
  if (starts_with(bytes, "\xff\xd8\xff")) return PictureFormat::Jpeg;
  if (starts_with(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
    return PictureFormat::Webp;
  }
  // Classic TIFF, then BigTIFF (64-bit offsets), in either byte order.
  if (starts_with(bytes, std::string_view("II*\0", 4)) ||
      starts_with(bytes, std::string_view("MM\0*", 4)) ||
      starts_with(bytes, std::string_view("II+\0", 4)) ||
      starts_with(bytes, std::string_view("MM\0+", 4))) {
    return PictureFormat::Tiff;
  }
  return PictureFormat::Unknown;
}

std::optional<std::string> header_refusal(std::string_view bytes) {
  std::optional<Size> size;
  switch (format_of(bytes)) {
    case PictureFormat::Unknown:
      return kUnknownFormat;
    case PictureFormat::Png:
      size = png_size(bytes);
      break;
    case PictureFormat::Jpeg:
      size = jpeg_size(bytes);
      break;
    case PictureFormat::Webp:
      size = webp_size(bytes);
      break;
    case PictureFormat::Tiff:
      size = tiff_size(bytes);
      break;
  }
  // A size that could not be found is no refusal: the picture goes on to the decoder, which judges
  // it.
  if (!size) return std::nullopt;
  return codec::size_fault(size->width, size->height);
}

}  // namespace quill::pictures
