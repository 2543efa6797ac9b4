// TIFF: libtiff's RGBA reader turns every layout (strips, tiles, colour models) into one raster of
// the whole picture, so a TIFF is taken only when that raster fits the budget. The raster is read
// in stored order and its square turned upright at the end, as a JPEG's is: libtiff's own
// orientation handling only flips, it never transposes. A strip or tile that cannot be read fails
// the picture rather than leaving a band of it blank or repeated.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pictures/picture_formats.h"
#include "pictures/picture_orientation.h"
#include "pictures/square_resampler.h"

namespace quill::pictures::codec {
namespace {

struct Source {
  Bytes bytes;
  std::size_t pos = 0;
  std::string error;
  bool ran_out = false;  // libtiff asked for bytes past the end
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<Source*>(h);
  const std::size_t avail = s->pos < s->bytes.size() ? s->bytes.size() - s->pos : 0;
  const std::size_t k = std::min(avail, static_cast<std::size_t>(n));
  if (k < static_cast<std::size_t>(n)) s->ran_out = true;
  std::memcpy(buf, s->bytes.data() + s->pos, k);
  s->pos += k;
  return static_cast<tmsize_t>(k);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Source*>(h);
  const std::size_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->bytes.size() : 0;
  s->pos = base + static_cast<std::size_t>(off);
  return s->pos;
}

int tiff_close(thandle_t) {
  return 0;
}
toff_t tiff_size(thandle_t h) {
  return static_cast<Source*>(h)->bytes.size();
}
int tiff_map(thandle_t, void**, toff_t*) {
  return 0;
}
void tiff_unmap(thandle_t, void*, toff_t) {}

// Keeps the first error of this one file; libtiff's global handler would print it.
int on_error(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* s = static_cast<Source*>(user);
  if (s->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    s->error = text;
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// libtiff hands out alpha premultiplied; the rest of the program works on straight colours.
void unpremultiply(std::uint8_t* row, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    const unsigned a = row[i + 3];
    if (a == 0 || a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      row[i + c] = static_cast<std::uint8_t>(std::min(255u, (row[i + c] * 255u + a / 2) / a));
    }
  }
}

}  // namespace

Result<gui::RgbaImage> tiff_square(Bytes bytes, const SquareTarget& target) {
  Source source;
  source.bytes = bytes;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &source);
  // Strips and tiles are read one at a time; none of them needs more than this.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 << 20);
  TIFF* tiff = TIFFClientOpenExt("picture", "rm", &source, tiff_read, tiff_write, tiff_seek,
                                 tiff_close, tiff_size, tiff_map, tiff_unmap, options);
  TIFFOpenOptionsFree(options);
  auto failure = [&](std::string fallback) {
    if (source.ran_out) return Failure{"the TIFF data ends early"};
    return Failure{source.error.empty() ? std::move(fallback) : source.error};
  };
  if (!tiff) return failure("damaged TIFF data");
  struct Close {
    TIFF* tiff;
    ~Close() { TIFFClose(tiff); }
  } close_tiff{tiff};
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  const bool alpha = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1 &&
                     extra_count > 0 && extra[0] != EXTRASAMPLE_UNSPECIFIED;
  if (auto fault = size_fault(width, height)) return Failure{*fault};
  if (width == 0 || height == 0) return failure("damaged TIFF data");
  // TIFF's orientation values are those Exif took over; libtiff refuses any other.
  std::uint16_t stored = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &stored);
  const auto orientation = static_cast<Orientation>(stored);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int side = target.side_for(std::min(w, h));
  const std::uint64_t raster_bytes = std::uint64_t{width} * height * 4;
  if (auto fault = memory_fault(raster_bytes + SquareResampler::memory_for(w, h, side) +
                                    turned_copy_bytes(orientation, side),
                                target)) {
    return Failure{*fault};
  }
  // One packed ABGR word per pixel, unpacked below a row at a time. Asking for the file's own
  // orientation leaves the rows and columns as they are stored.
  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), stored, 1)) {
    return failure("damaged TIFF data");
  }
  SquareResampler resampler(w, h, side, reversed_axes(orientation));
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t* abgr = &raster[std::size_t{y} * width];
    for (std::uint32_t x = 0; x < width; ++x) {
      row[x * 4] = static_cast<std::uint8_t>(TIFFGetR(abgr[x]));
      row[x * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(abgr[x]));
      row[x * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(abgr[x]));
      row[x * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(abgr[x]));
    }
    if (alpha) unpremultiply(row.data(), width);
    resampler.add_row(row.data());
  }
  return shown_upright(resampler.finish(), orientation);
}

}  // namespace quill::pictures::codec
