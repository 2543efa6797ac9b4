// PNG: row by row through libpng, so that only an interlaced picture (whose rows come in seven
// passes) is ever held whole.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include "pictures/picture_formats.h"
#include "pictures/square_resampler.h"

namespace quill::pictures::codec {
namespace {

// A chunk libpng reads may not take more than this (it reads no compressed ancillary chunk).
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// The ancillary chunks that change how the pixels look; libpng passes over all others (text,
// profiles, chunks it does not know) without unpacking or keeping them.
constexpr png_byte kChunksShown[] = "gAMA\0sRGB";

struct Source {
  Bytes bytes;
  std::size_t pos = 0;
  char message[200] = {};
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (s->bytes.size() - s->pos < n) png_error(png, "the PNG data ends early");
  std::memcpy(out, s->bytes.data() + s->pos, n);
  s->pos += n;
}

// libpng's default handler prints the message; ours keeps it and jumps back.
[[noreturn]] void fail(png_structp png, png_const_charp message) {
  auto* s = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message);
  png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

// Everything the reading changes; it lives in the caller's frame so that the jump back from
// libpng never lands in a frame whose C++ objects were changed after setjmp.
struct Reading {
  Source source;
  std::optional<SquareResampler> resampler;
  std::vector<png_byte> pixels;  // one row, or the whole of an interlaced picture
  std::vector<png_bytep> rows;
  std::string error;
};

bool read_png(Bytes bytes, const SquareTarget& target, Reading& out) {
  out.source.bytes = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &out.source, fail, ignore);
  if (!png) {
    out.error = "not enough memory for the picture";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    out.error = out.source.message;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (!info) png_error(png, "not enough memory for the picture");
  png_set_read_fn(png, &out.source, read_bytes);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kChunksShown,
                              sizeof kChunksShown / 5);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Every format becomes 8-bit straight RGBA in sRGB, from the gamma the file states (sRGB when it
  // states none).
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  double file_gamma = PNG_DEFAULT_sRGB;
  png_get_gAMA(png, info, &file_gamma);
  png_set_gamma(png, PNG_DEFAULT_sRGB, file_gamma);
  const int passes = png_set_interlace_handling(png);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int side = target.side_for(std::min(w, h));
  // No libpng call happens while the texts below exist, so no jump can skip their end.
  const std::uint64_t held = passes > 1 ? stride * height : stride;
  if (auto fault = size_fault(width, height)) {
    out.error = *fault;
  } else if (auto fault = memory_fault(held + SquareResampler::memory_for(w, h, side), target)) {
    out.error = *fault;
  }
  if (!out.error.empty()) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected PNG row layout");
  try {
    out.resampler.emplace(w, h, side);
    out.pixels.resize(passes > 1 ? stride * height : stride);
    if (passes > 1) {
      out.rows.resize(height);
      for (png_uint_32 y = 0; y < height; ++y) out.rows[y] = &out.pixels[y * stride];
    }
  } catch (...) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  if (passes > 1) {
    png_read_image(png, out.rows.data());
    for (png_bytep row : out.rows) out.resampler->add_row(row);
  } else {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, out.pixels.data(), nullptr);
      out.resampler->add_row(out.pixels.data());
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Result<gui::RgbaImage> png_square(Bytes bytes, const SquareTarget& target) {
  Reading reading;
  if (!read_png(bytes, target, reading)) return Failure{reading.error};
  return reading.resampler->finish();
}

}  // namespace quill::pictures::codec
