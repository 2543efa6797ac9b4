#pragma once
// Small files that make a picture library spend far more memory or processor time than the
// picture they describe needs, one for each way found so far, made in memory (nothing is read from
// disk). The measurements run each through the program's own decoding; tests may use them to check
// that a decode is bounded whatever the library does.
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/hostile_pictures.h"

namespace quill::test {

namespace detail {

inline void put_le16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}

inline void put_le32(std::string& s, std::uint32_t v) {
  put_le16(s, v & 0xffff);
  put_le16(s, v >> 16);
}

inline void put_be32(std::string& s, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) s.push_back(static_cast<char>((v >> shift) & 0xff));
}

// `bytes` zeros as one zlib stream, made a megabyte at a time so that a stream of gigabytes costs
// little memory to write.
inline std::string zlib_of_zeros(std::size_t bytes, int level = 9) {
  z_stream z{};
  deflateInit(&z, level);
  const std::vector<unsigned char> zeros(std::size_t{1} << 20, 0);
  std::string out;
  std::vector<unsigned char> buffer(std::size_t{1} << 16);
  std::size_t left = bytes;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t n = std::min(left, zeros.size());
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = const_cast<unsigned char*>(zeros.data());
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

inline std::string png_chunk(std::string_view type, std::string_view data) {
  std::string c;
  put_be32(c, static_cast<std::uint32_t>(data.size()));
  c += type;
  c += data;
  const auto* body = reinterpret_cast<const Bytef*>(c.data() + 4);
  put_be32(c, static_cast<std::uint32_t>(crc32(0, body, static_cast<uInt>(c.size() - 4))));
  return c;
}

// Bits written least significant first, as WebP lossless reads them.
class LsbBits {
 public:
  void put(std::uint32_t value, int bits) {
    acc_ |= static_cast<std::uint64_t>(value) << n_;
    n_ += bits;
    for (; n_ >= 8; n_ -= 8, acc_ >>= 8) out_.push_back(static_cast<char>(acc_ & 0xff));
  }
  // A prefix code: its first bit is its most significant.
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) put((value >> i) & 1, 1);
  }
  std::string finish() {
    if (n_ > 0) put(0, 8 - n_);
    return std::move(out_);
  }

 private:
  std::string out_;
  std::uint64_t acc_ = 0;
  int n_ = 0;
};

// A prefix code of one symbol, which then costs no bits to read.
inline void webp_one_symbol_code(LsbBits& b, std::uint32_t symbol) {
  b.put(1, 1);  // simple
  b.put(0, 1);  // one symbol
  const bool wide = symbol > 1;
  b.put(wide ? 1 : 0, 1);
  b.put(symbol, wide ? 8 : 1);
}

// A prefix code in which each of the symbols 0..255 is its own 8-bit value and the rest of the
// alphabet is unused.
inline void webp_byte_code(LsbBits& b, int alphabet) {
  b.put(0, 1);       // code lengths follow
  b.put(12 - 4, 4);  // lengths for the code-length symbols 17 18 0 1 2 3 4 5 16 6 7 8
  for (int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1})
    b.put(static_cast<std::uint32_t>(length), 3);
  b.put(0, 1);                                                   // every symbol's length is given
  for (int s = 0; s < alphabet; ++s) b.put(s < 256 ? 1 : 0, 1);  // "1" is length 8, "0" unused
}

inline constexpr int kGreenAlphabet = 256 + 24;

// The whole pixel stream of a w x h lossless image whose pixels all read as `argb` at no bit each,
// split into 2^group_bits squares that each have a group of codes of its own.
inline void webp_grouped_pixels(LsbBits& b, int w, int h, int group_bits) {
  b.put(0, 1);  // no transform
  b.put(0, 1);  // no colour cache
  b.put(1, 1);  // groups of codes, chosen by an entropy image
  b.put(static_cast<std::uint32_t>(group_bits - 2), 3);
  const int ew = (w + (1 << group_bits) - 1) >> group_bits;
  const int eh = (h + (1 << group_bits) - 1) >> group_bits;
  const int groups = std::min(ew * eh, 65536);
  // The entropy image: its green and red bytes number the group, a new one at every pixel.
  b.put(0, 1);
  webp_byte_code(b, kGreenAlphabet);
  webp_byte_code(b, 256);
  for (int c = 0; c < 3; ++c) webp_one_symbol_code(b, 0);
  for (int i = 0; i < ew * eh; ++i) {
    const int group = i % groups;
    b.code(static_cast<std::uint32_t>(group & 255), 8);
    b.code(static_cast<std::uint32_t>(group >> 8), 8);
  }
  for (int g = 0; g < groups; ++g) {
    for (int c = 0; c < 5; ++c) webp_one_symbol_code(b, 0);
  }
}

inline std::string riff_chunk(std::string_view type, std::string_view data) {
  std::string c(type);
  put_le32(c, static_cast<std::uint32_t>(data.size()));
  c += data;
  if (data.size() % 2 != 0) c.push_back('\0');
  return c;
}

inline std::string riff_webp(std::string_view chunks) {
  std::string r = "RIFF";
  put_le32(r, static_cast<std::uint32_t>(4 + chunks.size()));
  r += "WEBP";
  r += chunks;
  return r;
}

// A lossless WebP of w x h transparent black pixels with a group of codes per 2^group_bits square.
inline std::string grouped_lossless_webp(int w, int h, int group_bits) {
  LsbBits b;
  b.put(0x2f, 8);
  b.put(static_cast<std::uint32_t>(w - 1), 14);
  b.put(static_cast<std::uint32_t>(h - 1), 14);
  b.put(1, 1);  // alpha is used
  b.put(0, 3);  // version
  webp_grouped_pixels(b, w, h, group_bits);
  return riff_webp(riff_chunk("VP8L", b.finish()));
}

// Classic little-endian TIFF, one directory, written field by field.
class TiffWriter {
 public:
  static constexpr std::uint16_t kShort = 3, kLong = 4, kUndefined = 7;

  TiffWriter() : bytes_("II*\0\0\0\0\0", 8) {}

  // Appends a block of data and gives its offset.
  std::uint32_t add(std::string_view data) {
    if (bytes_.size() % 2 != 0) bytes_.push_back('\0');
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_ += data;
    return at;
  }
  void field(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    fields_.push_back({tag, type, count, value});
  }
  void shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
    std::string data;
    for (std::uint16_t v : values) put_le16(data, v);
    if (values.size() <= 2) {
      data.resize(4, '\0');
      field(tag, kShort, static_cast<std::uint32_t>(values.size()), inline_value(data));
    } else {
      field(tag, kShort, static_cast<std::uint32_t>(values.size()), add(data));
    }
  }
  void longs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    if (values.size() == 1) return field(tag, kLong, 1, values[0]);
    std::string data;
    for (std::uint32_t v : values) put_le32(data, v);
    field(tag, kLong, static_cast<std::uint32_t>(values.size()), add(data));
  }
  std::string finish() {
    std::sort(fields_.begin(), fields_.end(),
              [](const Field& a, const Field& b) { return a.tag < b.tag; });
    if (bytes_.size() % 2 != 0) bytes_.push_back('\0');
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    put_le16(bytes_, static_cast<std::uint32_t>(fields_.size()));
    for (const Field& f : fields_) {
      put_le16(bytes_, f.tag);
      put_le16(bytes_, f.type);
      put_le32(bytes_, f.count);
      put_le32(bytes_, f.value);
    }
    put_le32(bytes_, 0);
    std::string header;
    put_le32(header, at);
    bytes_.replace(4, 4, header);
    return std::move(bytes_);
  }

 private:
  struct Field {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  static std::uint32_t inline_value(std::string_view four) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(four[static_cast<std::size_t>(i)]);
    return v;
  }
  std::string bytes_;
  std::vector<Field> fields_;
};

// The fields every RGB(A) TIFF below has: 8 bits a sample, contiguous.
inline void rgb_fields(TiffWriter& t, std::uint32_t w, std::uint32_t h, int samples,
                       std::uint16_t compression) {
  t.longs(256, {w});
  t.longs(257, {h});
  t.shorts(258, std::vector<std::uint16_t>(static_cast<std::size_t>(samples), 8));
  t.shorts(259, {compression});
  t.shorts(262, {2});  // RGB
  t.shorts(277, {static_cast<std::uint16_t>(samples)});
  t.shorts(284, {1});                    // contiguous
  if (samples == 4) t.shorts(338, {2});  // unassociated alpha
}

// A progressive JPEG's entropy data: bits written most significant first, a 0xff byte followed by
// a zero byte, the last byte filled with ones.
class MsbBits {
 public:
  void put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = static_cast<std::uint8_t>(acc_ << 1 | ((value >> i) & 1));
      if (++n_ == 8) flush();
    }
  }
  std::string finish() {
    while (n_ != 0) put(1, 1);
    return std::move(out_);
  }

 private:
  void flush() {
    out_.push_back(static_cast<char>(acc_));
    if (acc_ == 0xff) out_.push_back('\0');
    acc_ = 0;
    n_ = 0;
  }
  std::string out_;
  std::uint8_t acc_ = 0;
  int n_ = 0;
};

}  // namespace detail

// A small PNG with `chunks` compressed text chunks before its pixels, each inflating to
// `inflated` bytes (about 8 KB of file for 8 MiB).
inline std::string text_chunk_png(int chunks, std::size_t inflated = std::size_t{8} << 20) {
  const std::string base = zero_png(64);
  std::string text = "Comment";
  text.push_back('\0');
  text.push_back('\0');  // deflate
  text += detail::zlib_of_zeros(inflated);
  const std::string chunk = detail::png_chunk("zTXt", text);
  constexpr std::size_t kAfterHeader = 8 + 25;  // signature, IHDR
  std::string out = base.substr(0, kAfterHeader);
  for (int i = 0; i < chunks; ++i) out += chunk;
  out += base.substr(kAfterHeader);
  return out;
}

// A side x side PNG of 16-bit RGBA zeros, every row Paeth-filtered: the most arithmetic per byte
// that a PNG of that many pixels can ask for.
inline std::string paeth_png16(int side) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  write_png_into(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 16,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, PNG_FILTER_PAETH);
  png_write_info(png, info);
  const std::vector<std::uint8_t> row(static_cast<std::size_t>(side) * 8, 0);
  for (int y = 0; y < side; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A 16 x 16 TIFF with `tags` private tags whose data is all one block of `block` bytes: the file
// holds the block once, a reader that copies each tag's data holds it `tags` times.
inline std::string private_tag_tiff(int tags, std::size_t block) {
  detail::TiffWriter t;
  constexpr std::uint32_t kSide = 16;
  detail::rgb_fields(t, kSide, kSide, 3, 1);
  t.longs(273, {t.add(std::string(kSide * kSide * 3, '\0'))});
  t.longs(278, {kSide});
  t.longs(279, {kSide * kSide * 3});
  const std::uint32_t at = t.add(std::string(block, '\0'));
  constexpr std::uint16_t kFirstPrivateTag = 56000;  // far from the tags any reader knows
  for (int i = 0; i < tags; ++i) {
    t.field(static_cast<std::uint16_t>(kFirstPrivateTag + i), detail::TiffWriter::kUndefined,
            static_cast<std::uint32_t>(block), at);
  }
  return t.finish();
}

// A side x side RGB TIFF of zeros, deflated, in a single strip or a single tile: the reader holds
// the whole decoded strip or tile besides the picture.
inline std::string single_strip_tiff(int side, bool tiled) {
  detail::TiffWriter t;
  const auto s = static_cast<std::uint32_t>(side);
  detail::rgb_fields(t, s, s, 3, 8);
  const std::uint32_t tile = (s + 15) / 16 * 16;
  const std::uint32_t edge = tiled ? tile : s;
  const std::string data = detail::zlib_of_zeros(std::size_t{edge} * edge * 3);
  const std::uint32_t at = t.add(data);
  const auto size = static_cast<std::uint32_t>(data.size());
  if (tiled) {
    t.longs(322, {tile});
    t.longs(323, {tile});
    t.longs(324, {at});
    t.longs(325, {size});
  } else {
    t.longs(273, {at});
    t.longs(278, {s});
    t.longs(279, {size});
  }
  return t.finish();
}

// A width x strips RGBA TIFF of one-row WebP strips that all point at the same lossless block,
// which has a group of codes for every 4 pixels: every strip builds every group again.
inline std::string webp_strip_tiff(int width, int strips) {
  detail::TiffWriter t;
  detail::rgb_fields(t, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(strips), 4,
                     50001);
  const std::string block = detail::grouped_lossless_webp(width, 1, 2);
  const std::uint32_t at = t.add(block);
  const auto n = static_cast<std::size_t>(strips);
  t.longs(273, std::vector<std::uint32_t>(n, at));
  t.longs(278, {1});
  t.longs(279, std::vector<std::uint32_t>(n, static_cast<std::uint32_t>(block.size())));
  return t.finish();
}

// A side x side lossless WebP with a group of codes for every 4 x 4 pixels (side 1024: 65,536
// groups, the most a picture can have).
inline std::string grouped_webp(int side) {
  return detail::grouped_lossless_webp(side, side, 2);
}

// A side x side lossy WebP (flat grey, libwebp's quickest settings) whose alpha plane is
// stored losslessly without a palette: such a plane is unpacked at four bytes a pixel.
inline std::string lossy_webp_with_alpha(int side) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.quality = 0;
  config.method = 0;
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.width = picture.height = side;
  picture.use_argb = 0;
  WebPPictureAlloc(&picture);
  std::fill_n(picture.y, static_cast<std::size_t>(picture.y_stride) * side, 128);
  const auto chroma = static_cast<std::size_t>(picture.uv_stride) * ((side + 1) / 2);
  std::fill_n(picture.u, chroma, 128);
  std::fill_n(picture.v, chroma, 128);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  const std::string encoded(reinterpret_cast<char*>(writer.mem), writer.size);
  WebPMemoryWriterClear(&writer);
  constexpr std::size_t kRiffHeader = 12;  // "RIFF", size, "WEBP"; the "VP8 " chunk follows
  const std::string vp8 = encoded.substr(kRiffHeader);

  detail::LsbBits alpha;
  alpha.put(0, 1);                           // no transform, so no palette
  alpha.put(0, 1);                           // no colour cache
  alpha.put(0, 1);                           // one group of codes
  detail::webp_one_symbol_code(alpha, 255);  // green carries the alpha
  for (int c = 0; c < 4; ++c) detail::webp_one_symbol_code(alpha, 0);
  const std::string alph = std::string(1, '\x01') + alpha.finish();  // lossless, no filter

  std::string vp8x(1, '\x10');  // has alpha
  vp8x.append(3, '\0');
  for (int v : {side - 1, side - 1}) {
    for (int shift : {0, 8, 16}) vp8x.push_back(static_cast<char>((v >> shift) & 0xff));
  }
  return detail::riff_webp(detail::riff_chunk("VP8X", vp8x) + detail::riff_chunk("ALPH", alph) +
                           vp8);
}

// A progressive JPEG of side x side zeros in `components` components (4: CMYK) of one block a
// sample: one scan of every block's mean (a bit a block), then `ac_scans` scans of the rest, the
// components in turn, each a run of ends of band; `refining` makes them refinement scans, which
// walk every coefficient of every block. Zeros after its end bring it to `pad_to` bytes.
inline std::string progressive_jpeg(int side, int components, int ac_scans, bool refining,
                                    std::size_t pad_to = 0) {
  std::string j;
  auto bytes = [&](std::initializer_list<int> list) {
    for (int b : list) j.push_back(static_cast<char>(b));
  };
  auto be16 = [&](int v) { bytes({(v >> 8) & 0xff, v & 0xff}); };
  bytes({0xff, 0xd8});
  bytes({0xff, 0xdb});
  be16(67);
  bytes({0x00});
  j.append(64, '\x01');
  bytes({0xff, 0xc2});
  be16(8 + 3 * components);
  bytes({8});
  be16(side);
  be16(side);
  bytes({components});
  for (int c = 1; c <= components; ++c) bytes({c, 0x11, 0});
  // One code each, of one bit: a mean of no change, and the longest run of ends of band.
  for (auto [table_class, symbol] : {std::pair{0, 0x00}, std::pair{1, 0xe0}}) {
    bytes({0xff, 0xc4});
    be16(20);
    bytes({table_class << 4, 1});
    j.append(15, '\0');
    bytes({symbol});
  }
  const auto blocks =
      static_cast<std::size_t>((side + 7) / 8) * static_cast<std::size_t>((side + 7) / 8);
  bytes({0xff, 0xda});
  be16(6 + 2 * components);
  bytes({components});
  for (int c = 1; c <= components; ++c) bytes({c, 0x00});
  bytes({0, 0, 0});
  j.append((blocks * static_cast<std::size_t>(components) + 7) / 8, '\0');
  constexpr std::size_t kLongestRun = 32767;  // the code 0xe0 and 14 bits of ones
  std::string runs;
  {
    detail::MsbBits b;
    for (std::size_t done = 0; done < blocks; done += kLongestRun) {
      b.put(0, 1);
      b.put(0x3fff, 14);
    }
    runs = b.finish();
  }
  for (int s = 0; s < ac_scans; ++s) {
    bytes({0xff, 0xda});
    be16(8);
    bytes({1, 1 + s % components, 0x00, 1, 63, refining ? 0x10 : 0x00});
    j += runs;
  }
  bytes({0xff, 0xd9});
  if (j.size() < pad_to) j.resize(pad_to, '\0');
  return j;
}

}  // namespace quill::test
