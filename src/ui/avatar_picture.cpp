/*
 * Turns untrusted picture bytes into avatar images, and picked files into small PNGs for upload.
 * Both routes recognise the format from the leading bytes and decode to straight 8-bit RGBA, with
 * the announced size checked before the pixel buffer is allocated. The download route then applies
 * the round mask; the upload route first reads the file, and after decoding crops the centre
 * square, resamples it and encodes it. Failures travel back as text that the outer functions wrap
 * into a sentence, and running out of memory is caught only at those two entry points. Working
 * data lives in locals, so calls share nothing.
 */
#include "ui/avatar_picture.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "gui/image.h"
#include "ui/round_mask.h"

namespace quill::ui {
namespace {

using Bytes = std::string_view;

const unsigned char* data_of(Bytes bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

bool starts_with(Bytes bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && bytes.substr(0, magic.size()) == magic;
}

// Refuses a picture from its announced size, before its pixels are allocated.
std::optional<std::string> size_fault(std::uint64_t width, std::uint64_t height) {
  // Both limits matter: 16384 x 16384 passes the side test but holds about 268 million pixels,
  // while 8000 x 6000 is 48 million and passes. The 64-bit product cannot overflow for sides that
  // get past the first two tests.
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
    return "the picture is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
           " pixels, more than the app takes";
  }
  return std::nullopt;
}

// The size check comes first, so the casts to int cannot lose anything: both sides are at most
// 16384 by then.
Result<gui::RgbaImage> new_image(std::uint64_t width, std::uint64_t height) {
  if (auto fault = size_fault(width, height)) return Failure{*fault};
  return gui::RgbaImage(static_cast<int>(width), static_cast<int>(height));
}

// ---- PNG ----------------------------------------------------------------------------------------

Result<gui::RgbaImage> decode_png(Bytes bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Releases libpng's state on every way out, including the early returns.
  struct Free {
    png_image* png;
    ~Free() { png_image_free(png); }
  } free_png{&png};
  // Reads only the header, which lets the size be refused before pixel memory is taken.
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return Failure{png.message};
  }
  Result<gui::RgbaImage> out = new_image(png.width, png.height);
  if (!out) return out;
  // The header read has stored the file's own format here. Overwriting it before the final read
  // makes libpng convert grey, palette and 16-bit pictures to 8-bit RGBA.
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_finish_read(&png, nullptr, out->pixels.data(), 0, nullptr)) {
    return Failure{png.message};
  }
  return out;
}

// ---- JPEG ---------------------------------------------------------------------------------------

// libjpeg's default error handler ends the process; ours keeps the message and jumps back.
struct JpegError {
  // Must stay the first member: libjpeg hands back only a pointer to this part, and jpeg_fail
  // casts it to the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler does not return. The message is formatted before the jump,
// while the error details are still at hand.
[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Replaces the default printing of warnings and traces. A warning does not stop the decoding, so a
// slightly damaged JPEG can still yield a picture.
void jpeg_silent(j_common_ptr, int) {}

// Adobe writes CMYK JPEGs inverted; that is what photo tools produce.
void cmyk_to_rgba(gui::RgbaImage& image) {
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    // With inverted inks, each colour is simply scaled by the fourth sample: 200 with k = 128
    // gives 200 * 128 / 255 = 100. That sample's slot then becomes opaque alpha, so k has to be
    // read first.
    const unsigned k = image.pixels[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      image.pixels[i + c] = static_cast<std::uint8_t>(image.pixels[i + c] * k / 255);
    image.pixels[i + 3] = 255;
  }
}

// Kept apart from its caller so that the jump back never lands in a frame whose C++ objects were
// changed after setjmp.
bool decode_jpeg_into(Bytes bytes, gui::RgbaImage& out, std::string& error) {
  // Zeroed so that the destroy call in the error branch also works when creation itself fails.
  jpeg_decompress_struct ci{};
  JpegError err{};
  ci.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_silent;
  // The jump target must be set before the first libjpeg call that can fail, which is the creation
  // below. A failure in any later call comes back here with a nonzero value.
  if (setjmp(err.jump)) {
    error = err.message;
    jpeg_destroy_decompress(&ci);
    return false;
  }
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, data_of(bytes), static_cast<unsigned long>(bytes.size()));
  // TRUE makes a file that holds only tables and no image an error.
  jpeg_read_header(&ci, TRUE);
  if (auto fault = size_fault(ci.image_width, ci.image_height)) {
    error = *fault;
    jpeg_destroy_decompress(&ci);
    return false;
  }
  // libjpeg can turn YCCK into CMYK but not into RGB, so those files are taken as CMYK and
  // converted at the end. Both output formats use four bytes per pixel, which the stride relies
  // on.
  const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
  ci.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&ci);
  // The decompressor is a C struct without a destructor, so it is released by hand before the
  // exception goes on to the entry point that reports lack of memory.
  try {
    out = gui::RgbaImage(static_cast<int>(ci.output_width), static_cast<int>(ci.output_height));
  } catch (...) {
    jpeg_destroy_decompress(&ci);
    throw;
  }
  const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
  // Each read advances output_scanline, which both moves the row pointer and ends the loop.
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW row = out.pixels.data() + static_cast<std::size_t>(ci.output_scanline) * stride;
    jpeg_read_scanlines(&ci, &row, 1);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  if (cmyk) cmyk_to_rgba(out);
  return true;
}

Result<gui::RgbaImage> decode_jpeg(Bytes bytes) {
  gui::RgbaImage out;
  std::string error;
  if (!decode_jpeg_into(bytes, out, error)) return Failure{error};
  return out;
}

// ---- WebP ---------------------------------------------------------------------------------------

std::string webp_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid WebP parameter";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the WebP data ends early";
    default:
      return "damaged WebP data";
  }
}

// Reads the features first, so animation and excessive sizes are refused before the full decode.
Result<gui::RgbaImage> decode_webp(Bytes bytes) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(data_of(bytes), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return Failure{webp_status_text(status)};
  if (features.has_animation) return Failure{"animated WebP pictures are not supported"};
  if (features.width <= 0 || features.height <= 0) return Failure{"damaged WebP data"};
  Result<gui::RgbaImage> out = new_image(static_cast<std::uint64_t>(features.width),
                                         static_cast<std::uint64_t>(features.height));
  if (!out) return out;
  // Decodes straight into the image's own buffer. The buffer size and the packed stride of width *
  // 4 tell the library where it must stop.
  if (!WebPDecodeRGBAInto(data_of(bytes), bytes.size(), out->pixels.data(), out->pixels.size(),
                          out->width * 4)) {
    return Failure{"damaged WebP data"};
  }
  return out;
}

// ---- TIFF ---------------------------------------------------------------------------------------

struct TiffSource {
  Bytes bytes;
  std::size_t pos = 0;
  std::string error;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  // A seek may leave the position past the end. The count is then 0 instead of a wrapped
  // subtraction, and libtiff sees a short read.
  const std::size_t avail = s->pos < s->bytes.size() ? s->bytes.size() - s->pos : 0;
  const std::size_t k = std::min(avail, static_cast<std::size_t>(n));
  std::memcpy(buf, s->bytes.data() + s->pos, k);
  s->pos += k;
  return static_cast<tmsize_t>(k);
}

// The file is opened for reading only, so no bytes are ever accepted.
tmsize_t tiff_write(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  // A negative offset arrives as a huge unsigned number, and the addition wraps to the right
  // place: 100 plus -10 gives 90. The position is not clamped here; tiff_read deals with that.
  const std::size_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->bytes.size() : 0;
  s->pos = base + static_cast<std::size_t>(off);
  return s->pos;
}

// Nothing to release, because the bytes belong to the caller.
int tiff_close(thandle_t) {
  return 0;
}
toff_t tiff_size(thandle_t h) {
  return static_cast<TiffSource*>(h)->bytes.size();
}
// Zero means that no mapping is available, so libtiff goes through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) {
  return 0;
}
void tiff_unmap(thandle_t, void*, toff_t) {}

// Keeps the first error of this one file; libtiff's global handler would print it.
int tiff_error(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* s = static_cast<TiffSource*>(user);
  if (s->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    s->error = text;
  }
  // Nonzero tells libtiff that the message is dealt with, which keeps the global handler quiet.
  return 1;
}

// Swallows warnings, such as those about unknown tags, without failing the picture.
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// libtiff hands out alpha premultiplied; the rest of the program works on straight colours.
void unpremultiply(gui::RgbaImage& image) {
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const unsigned a = image.pixels[i + 3];
    // Alpha 0 would divide by zero and has no colour to restore; alpha 255 would change nothing.
    if (a == 0 || a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
      // minimum covers a colour larger than its alpha, which would otherwise wrap.
      image.pixels[i + c] =
          static_cast<std::uint8_t>(std::min(255u, (image.pixels[i + c] * 255u + a / 2) / a));
    }
  }
}

Result<gui::RgbaImage> decode_tiff(Bytes bytes) {
  TiffSource source;
  source.bytes = bytes;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, &source);
  // Strips and tiles are read one at a time; none of them needs more than this.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 << 20);
  TIFF* tiff = TIFFClientOpenExt("picture", "rm", &source, tiff_read, tiff_write, tiff_seek,
                                 tiff_close, tiff_size, tiff_map, tiff_unmap, options);
  // libtiff has taken over the settings by now, so they can go whether or not the open worked.
  TIFFOpenOptionsFree(options);
  // Prefers libtiff's own first error and uses the given text only when none was recorded.
  auto failure = [&](std::string fallback) {
    return Failure{source.error.empty() ? std::move(fallback) : source.error};
  };
  if (!tiff) return failure("damaged TIFF data");
  // Declared after the source, so it is destroyed before it: closing may still call back into the
  // source.
  struct Close {
    TIFF* tiff;
    ~Close() { TIFFClose(tiff); }
  } close_tiff{tiff};
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  // The first extra sample decides whether colours are divided by alpha later. The array belongs
  // to libtiff and must not be freed.
  const bool alpha = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1 &&
                     extra_count > 0 && extra[0] != EXTRASAMPLE_UNSPECIFIED;
  Result<gui::RgbaImage> out = new_image(width, height);
  if (!out) return out;
  // The raster holds one packed ABGR word per pixel; unpacked below in place.
  auto* raster = reinterpret_cast<std::uint32_t*>(out->pixels.data());
  // The top-left orientation matters because libtiff's plain call puts the bottom row first. The
  // final 0 lets it carry on past damaged parts instead of stopping at the first.
  if (!TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT, 0)) {
    return failure("damaged TIFF data");
  }
  // The word is copied out before its four bytes are overwritten, and the macros pick the channels
  // by value, so the result does not depend on the machine's byte order.
  for (std::size_t i = 0; i < out->pixels.size(); i += 4) {
    std::uint32_t abgr;
    std::memcpy(&abgr, &out->pixels[i], 4);
    out->pixels[i] = static_cast<std::uint8_t>(TIFFGetR(abgr));
    out->pixels[i + 1] = static_cast<std::uint8_t>(TIFFGetG(abgr));
    out->pixels[i + 2] = static_cast<std::uint8_t>(TIFFGetB(abgr));
    out->pixels[i + 3] = static_cast<std::uint8_t>(TIFFGetA(abgr));
  }
  if (alpha) unpremultiply(*out);
  return out;
}

// ---- Any format ---------------------------------------------------------------------------------

// The picture in straight RGBA, the format told by the first bytes; a failure is the decoder's
// description.
Result<gui::RgbaImage> decode_picture(Bytes bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return decode_png(bytes);
  if (starts_with(bytes, "\xff\xd8\xff")) return decode_jpeg(bytes);
  // RIFF also wraps other kinds of data, such as WAV sound, so the type at offset 8 must match.
  // The length test keeps substr from throwing.
  if (starts_with(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
    return decode_webp(bytes);
  }
  // The explicit length is needed because the signature contains a zero byte, at which a plain
  // literal would end.
  if (starts_with(bytes, std::string_view("II*\0", 4)) ||
      starts_with(bytes, std::string_view("MM\0*", 4))) {
    return decode_tiff(bytes);
  }
  return Failure{"the format of the data is not a known picture format"};
}

// ---- Lanczos-3 resampling -----------------------------------------------------------------------

double lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The taps of one output sample: the first source index and the normalised weights.
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

// For each of `dst` output samples over `src` input samples. When shrinking, the filter is
// stretched by the ratio so that every source sample contributes.
std::vector<Taps> lanczos_taps(int src, int dst) {
  const double ratio = static_cast<double>(src) / dst;
  const double scale = std::max(ratio, 1.0);
  const double support = 3.0 * scale;
  std::vector<Taps> all(static_cast<std::size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    // Positions are pixel centres, hence the halves here and in the weights; without them the
    // picture would shift.
    const double center = (i + 0.5) * ratio;
    const int left = std::max(0, static_cast<int>(std::floor(center - support)));
    const int right = std::min(src, static_cast<int>(std::ceil(center + support)));
    Taps& taps = all[static_cast<std::size_t>(i)];
    taps.first = left;
    double sum = 0.0;
    std::vector<double> w;
    for (int j = left; j < right; ++j) {
      w.push_back(lanczos3((j + 0.5 - center) / scale));
      sum += w.back();
    }
    // Dividing by the sum makes the weights add up to 1, so samples cut off at the border do not
    // come out darker or lighter.
    for (double v : w) taps.weights.push_back(static_cast<float>(sum != 0.0 ? v / sum : 0.0));
  }
  return all;
}

// The negative lobes can push values outside a byte, so -3.2 becomes 0 and 260.7 becomes 255
// instead of wrapping.
std::uint8_t to_u8(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Resamples the square at (left, top) of side `side` to dst x dst. Colours are weighted by their
// alpha so that transparent pixels lend no colour to their neighbours.
gui::RgbaImage resample_square(const gui::RgbaImage& src, int left, int top, int side, int dst) {
  // One set of taps serves both directions because source and target are square.
  const std::vector<Taps> taps = lanczos_taps(side, dst);
  const auto at = [&](int x, int y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(src.width) +
            static_cast<std::size_t>(x)) *
           4;
  };
  // Horizontal pass: side rows of dst premultiplied samples.
  std::vector<float> rows(static_cast<std::size_t>(side) * static_cast<std::size_t>(dst) * 4);
  // The intermediate rows stay unrounded floats, so overshoot is clamped only once, after the
  // second pass.
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < dst; ++x) {
      const Taps& t = taps[static_cast<std::size_t>(x)];
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const std::uint8_t* p = &src.pixels[at(left + t.first + static_cast<int>(k), top + y)];
        const float w = t.weights[k];
        const float a = p[3] / 255.0f;
        acc[0] += w * p[0] * a;
        acc[1] += w * p[1] * a;
        acc[2] += w * p[2] * a;
        acc[3] += w * p[3];
      }
      float* out = &rows[(static_cast<std::size_t>(y) * static_cast<std::size_t>(dst) +
                          static_cast<std::size_t>(x)) *
                         4];
      std::copy(acc, acc + 4, out);
    }
  }
  // Vertical pass, then back to straight colours.
  gui::RgbaImage out(dst, dst);
  for (int y = 0; y < dst; ++y) {
    const Taps& t = taps[static_cast<std::size_t>(y)];
    for (int x = 0; x < dst; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const float* p = &rows[(static_cast<std::size_t>(t.first + static_cast<int>(k)) *
                                    static_cast<std::size_t>(dst) +
                                static_cast<std::size_t>(x)) *
                               4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
      }
      std::uint8_t* o = &out.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(dst) +
                                     static_cast<std::size_t>(x)) *
                                    4];
      const std::uint8_t alpha = to_u8(acc[3]);
      o[3] = alpha;
      if (alpha == 0) continue;
      // Undoes the weighting by alpha: 200 at alpha 51 was summed as 40, and 40 * 255 / 51 is 200
      // again. Fully transparent pixels were skipped above, having no colour to recover.
      const float unmultiply = 255.0f / std::max(acc[3], 1e-3f);
      for (int c = 0; c < 3; ++c) o[c] = to_u8(acc[c] * unmultiply);
    }
  }
  return out;
}

// ---- Files --------------------------------------------------------------------------------------

// The whole file, or the reason it cannot be had. Only regular files are read: a device or a pipe
// could block the thread or never end.
Result<std::string> read_picture_file(const std::filesystem::path& file) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before its type could
  // be checked.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failure{std::strerror(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may change errno.
    const int e = errno;
    ::close(fd);
    return Failure{std::strerror(e)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Failure{"not a regular file"};
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxPictureFileBytes) {
    ::close(fd);
    return Failure{"the file is larger than " + std::to_string(kMaxPictureFileBytes >> 20) +
                   " MiB"};
  }
  // The size seen above fixes how much is read, so a file that grows meanwhile is read only up to
  // that length.
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    // A signal interrupted the read before any data came; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return Failure{std::strerror(e)};
    }
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Drops the zero filling left over when the file turned out shorter.
  bytes.resize(done);
  return bytes;
}

// Runs the encoder twice: the call without a buffer only reports the size needed, and the second
// writes into a string of that size.
Result<std::string> encode_png(const gui::RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return Failure{message};
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return Failure{message};
  }
  out.resize(size);
  return out;
}

constexpr const char* kNoMemory = "not enough memory for the picture";

Result<gui::ColorImage> round_picture(std::string_view bytes) {
  Result<gui::RgbaImage> decoded = decode_picture(bytes);
  if (!decoded) return Failure{"The picture could not be read (" + decoded.error() + ")."};
  return round_masked(*decoded);
}

Result<std::string> prepare_png(const std::filesystem::path& file) {
  auto unreadable = [](const std::string& why) {
    return Failure{"That file could not be read as a picture (" + why + ")."};
  };
  Result<std::string> bytes = read_picture_file(file);
  if (!bytes) return unreadable(bytes.error());
  Result<gui::RgbaImage> picture = decode_picture(*bytes);
  if (!picture) return unreadable(picture.error());
  // The crop takes equal parts off both ends of the longer side: 400 x 300 gives side 300 at left
  // 50, top 0. A square smaller than the upload size is enlarged.
  const int side = std::min(picture->width, picture->height);
  if (side <= 0) return Failure{"That picture is empty."};
  const gui::RgbaImage square = resample_square(
      *picture, (picture->width - side) / 2, (picture->height - side) / 2, side, kAvatarUploadSide);
  Result<std::string> png = encode_png(square);
  if (!png) return Failure{"That picture could not be saved as a PNG (" + png.error() + ")."};
  return png;
}

}  // namespace

// Running out of memory on a large picture fails that picture, not the program.
Result<gui::ColorImage> decode_avatar_picture(std::string_view bytes) {
  // Catches failed allocations from decoding and masking alike, after the decoders have released
  // their library state.
  try {
    return round_picture(bytes);
  } catch (const std::bad_alloc&) {
    return Failure{std::string("The picture could not be read (") + kNoMemory + ")."};
  }
}

Result<std::string> prepare_avatar_png(const std::filesystem::path& file) {
  try {
    return prepare_png(file);
  } catch (const std::bad_alloc&) {
    return Failure{std::string("That file could not be read as a picture (") + kNoMemory + ")."};
  }
}

}  // namespace quill::ui
