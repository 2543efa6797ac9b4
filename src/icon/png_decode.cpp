/*
 * Reads PNG bytes through libpng's simplified API in two steps: the header is read and its size
 * checked, then the pixels are decoded into a buffer of that size. decode_embedded_png builds on
 * decode_png and turns its failure into the end of the process.
 */
#include "icon/png_decode.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quill {
namespace {

// Far above any icon; keeps a damaged header from asking for gigabytes.
constexpr png_uint_32 kMaxSide = 1u << 14;

}  // namespace

Result<gui::RgbaImage> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    std::string message = image.message;
    png_image_free(&image);
    return Failure{message};
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return Failure{"image size out of range"};
  }
  // Set after the header is read, which fills in the file's own format: this asks libpng to
  // convert to four 8-bit channels.
  image.format = PNG_FORMAT_RGBA;
  gui::RgbaImage out(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return Failure{message};
  }
  png_image_free(&image);
  return out;
}

gui::RgbaImage decode_embedded_png(std::span<const std::uint8_t> bytes) {
  Result<gui::RgbaImage> decoded = decode_png(bytes);
  if (!decoded) {
    std::fprintf(stderr, "embedded icon is a valid PNG: %s\n", decoded.error().c_str());
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
  }
  return std::move(*decoded);
}

}  // namespace quill
