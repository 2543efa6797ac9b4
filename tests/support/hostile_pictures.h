#pragma once
// Pictures that are small as files but costly to read, made in memory for the picture tests
// and measurements: a PNG of side x side transparent black pixels (a few hundred KB that decode to
// side * side * 4 bytes), and a progressive greyscale JPEG whose scans after the first carry no
// data (ten bytes each, yet each one walks every block of the picture). The costlier kinds, one
// per way a library can be made to spend, are in hostile_kinds.h.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quill::test {

// Makes `png` write the file it encodes to the end of `out`.
inline void write_png_into(png_structp png, std::string& out) {
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
}

// A PNG written a row at a time, so that a large one costs little memory: `fill_row` fills each
// row (straight RGBA) on every interlace pass. `quick` writes unfiltered rows with run-length
// matches: quick to write, and still a few hundred bytes per megapixel of zeros.
inline std::string png_of(int w, int h, bool interlaced,
                          const std::function<void(int y, std::uint8_t* rgba)>& fill_row,
                          bool quick = true) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  write_png_into(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (quick) {
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_strategy(png, Z_RLE);
  }
  png_write_info(png, info);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
  for (int pass = 0, passes = png_set_interlace_handling(png); pass < passes; ++pass) {
    for (int y = 0; y < h; ++y) {
      fill_row(y, row.data());
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Written with libpng's default filters and compression (the size the measurements quote).
inline std::string zero_png(int side) {
  return png_of(
      side, side, false,
      [side](int, std::uint8_t* rgba) { std::fill_n(rgba, static_cast<std::size_t>(side) * 4, 0); },
      false);
}

inline constexpr std::size_t kEmptyScanBytes = 10;

inline std::string scan_bomb_jpeg(int side, int scans) {
  std::string j;
  auto bytes = [&](std::initializer_list<int> list) {
    for (int b : list) j.push_back(static_cast<char>(b));
  };
  auto be16 = [&](int v) { bytes({(v >> 8) & 0xff, v & 0xff}); };
  bytes({0xff, 0xd8});  // SOI
  bytes({0xff, 0xdb});  // one quantisation table of ones
  be16(67);
  bytes({0x00});
  j.append(64, '\x01');
  bytes({0xff, 0xc2});  // progressive frame, one component
  be16(11);
  bytes({8});
  be16(side);
  be16(side);
  bytes({1, 1, 0x11, 0});
  for (int table_class : {0, 1}) {  // one-code Huffman tables: the code 0 means "nothing"
    bytes({0xff, 0xc4});
    be16(20);
    bytes({table_class << 4, 1});
    j.append(15, '\0');
    bytes({0});
  }
  // The DC scan, one bit (the code 0) for each block, then empty AC scans of kEmptyScanBytes each.
  const auto blocks =
      static_cast<std::size_t>((side + 7) / 8) * static_cast<std::size_t>((side + 7) / 8);
  for (int s = 0; s < scans; ++s) {
    bytes({0xff, 0xda});
    be16(8);
    bytes({1, 1, 0x00, s == 0 ? 0 : 1, s == 0 ? 0 : 63, 0x00});
    if (s == 0) j.append((blocks + 7) / 8, '\0');
  }
  bytes({0xff, 0xd9});  // EOI
  return j;
}

}  // namespace quill::test
