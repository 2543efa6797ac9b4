/*
 * Computes RGB pixels from their coordinates alone, so equal sizes repeat the same picture, and
 * compresses them; the decoder unpacks such bytes in full, then drops the pixels and keeps only
 * their count.
 */
#pragma once
// A photo-like JPEG made in memory (smooth gradients with some fine detail), for the picture
// benchmarks.
#include <jpeglib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/jpeg_writer.h"

namespace quill::bench {

inline std::string make_jpeg(int width, int height, int quality = 90) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      // The product of sine and cosine stays within -1 to 1, so ripple stays within 0 to 1 and
      // fits a byte once scaled: at x = 0 it is 0.5, stored as 127.
      const double ripple = 0.5 + 0.5 * std::sin(x * 0.07) * std::cos(y * 0.05);
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(255 * u);
      p[1] = static_cast<std::uint8_t>(255 * v);
      p[2] = static_cast<std::uint8_t>(255 * ripple);
    }
  }
  return test::jpeg_of(width, height, JCS_RGB, rgb, {.quality = quality, .subsampled = true});
}

// Decodes JPEG bytes to RGB and returns the pixel count (the baseline: reading the picture alone).
inline std::size_t decode_jpeg(const std::string& bytes) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  // The standard handler exits the process on a fatal error, so the calls below return only on
  // success.
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  // Must follow jpeg_read_header, which resets it, and precede the start; the buffer relies on its
  // three bytes per pixel.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(d.output_width) * 3 * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[1] = {&pixels[static_cast<std::size_t>(d.output_scanline) * d.output_width * 3]};
    jpeg_read_scanlines(&d, rows, 1);
  }
  jpeg_finish_decompress(&d);
  const std::size_t count = static_cast<std::size_t>(d.output_width) * d.output_height;
  jpeg_destroy_decompress(&d);
  return count;
}

}  // namespace quill::bench
