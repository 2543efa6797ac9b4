/*
 * Turns an RGBA image into the bytes of an image file and writes them to disk. save_image picks
 * the format from the path, encodes the whole file in memory through encode_image and opens the
 * target after that has succeeded. Each encoder returns an empty vector on failure, which callers
 * take as the error signal. The C libraries report errors in their own ways: libpng and libjpeg
 * jump back to a setjmp point, while libwebp and libtiff use return values.
 */
#include "gui/image_write.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quill::gui {
namespace {

// Rows are packed without padding, and the product is formed in size_t so that it can't overflow
// int.
std::size_t row_bytes(const RgbaImage& img) {
  return static_cast<std::size_t>(img.width) * 4;
}

const std::uint8_t* row_ptr(const RgbaImage& img, int y) {
  return img.pixels.data() + static_cast<std::size_t>(y) * row_bytes(img);
}

// libpng hands over the output piece by piece; the io pointer is the vector set by
// png_set_write_fn.
void png_append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Must be supplied although there is nothing to flush: given a null callback, libpng uses its
// default, which treats the io pointer as a FILE.
void png_no_flush(png_structp) {}

std::vector<std::uint8_t> encode_png(const RgbaImage& img) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  // Errors in the libpng calls below return here a second time with a nonzero value, and the
  // structs are released.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, png_append, png_no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height),
               8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y) png_write_row(png, row_ptr(img, y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libjpeg's default error handler ends the process; ours jumps back to the encoder.
struct JpegError {
  // Has to stay the first member, because jpeg_fail casts a pointer to it back to the whole
  // JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Keeps libjpeg's warnings and trace messages off stderr.
void jpeg_silent(j_common_ptr, int) {}

std::vector<std::uint8_t> encode_jpeg(const RgbaImage& img) {
  jpeg_compress_struct ci{};
  JpegError err{};
  // One row of RGB, created before setjmp so that a jump back doesn't skip its destructor.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(img.width) * 3);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  ci.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_silent;
  // Set before jpeg_create_compress, which can itself fail. Destroying is still valid then, since
  // ci starts zeroed.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&ci);
    std::free(buf);
    return {};
  }
  jpeg_create_compress(&ci);
  jpeg_mem_dest(&ci, &buf, &size);
  ci.image_width = static_cast<JDIMENSION>(img.width);
  ci.image_height = static_cast<JDIMENSION>(img.height);
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already, and resets the parameters, so the quality comes after
  // it.
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 75, TRUE);
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    const std::uint8_t* src = row_ptr(img, static_cast<int>(ci.next_scanline));
    for (int x = 0; x < img.width; ++x) {
      // Copies three of each four bytes, dropping alpha: pixel 2 goes from bytes 8 to 10 of the
      // source to bytes 6 to 8 of the row.
      std::memcpy(&rgb[static_cast<std::size_t>(x) * 3], src + static_cast<std::size_t>(x) * 4, 3);
    }
    JSAMPROW row = rgb.data();
    jpeg_write_scanlines(&ci, &row, 1);
  }
  // Writes out what is left and updates buf and size, so both are read after this call.
  jpeg_finish_compress(&ci);
  std::vector<std::uint8_t> out(buf, buf + size);
  jpeg_destroy_compress(&ci);
  // jpeg_mem_dest allocates with malloc and leaves the buffer to the caller; destroying the
  // compressor doesn't free it.
  std::free(buf);
  return out;
}

std::vector<std::uint8_t> encode_webp(const RgbaImage& img) {
  std::uint8_t* data = nullptr;
  // Returns 0 on failure with data null, which makes the vector below empty. The library's default
  // settings may alter the colours of fully transparent pixels.
  std::size_t n = WebPEncodeLosslessRGBA(img.pixels.data(), img.width, img.height,
                                         static_cast<int>(row_bytes(img)), &data);
  std::vector<std::uint8_t> out(data, data + n);
  WebPFree(data);
  return out;
}

// A growing byte buffer that libtiff writes into as if it were a file.
struct TiffBuffer {
  std::vector<std::uint8_t> data;
  std::size_t pos = 0;
};

// Returns fewer bytes than asked for near the end of the data, and 0 at the end, like a file read.
tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
  auto* b = static_cast<TiffBuffer*>(h);
  std::size_t avail = b->pos < b->data.size() ? b->data.size() - b->pos : 0;
  std::size_t k = std::min(avail, static_cast<std::size_t>(n));
  std::memcpy(buf, b->data.data() + b->pos, k);
  b->pos += k;
  return static_cast<tmsize_t>(k);
}

tmsize_t tiff_write(thandle_t h, void* buf, tmsize_t n) {
  auto* b = static_cast<TiffBuffer*>(h);
  auto k = static_cast<std::size_t>(n);
  // Grows just when the write passes the end, so earlier bytes can be overwritten in place. A gap
  // left by a seek fills with zeros: 8 bytes held, position 10 and a write of 4 give a size of 14.
  if (b->data.size() < b->pos + k) b->data.resize(b->pos + k);
  std::memcpy(b->data.data() + b->pos, buf, k);
  b->pos += k;
  return n;
}

// Moves the position without resizing; the buffer grows at the next write.
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* b = static_cast<TiffBuffer*>(h);
  std::size_t base = whence == SEEK_CUR ? b->pos : whence == SEEK_END ? b->data.size() : 0;
  b->pos = base + static_cast<std::size_t>(off);
  return b->pos;
}

// The buffer belongs to encode_tiff, so closing has nothing to release.
int tiff_close(thandle_t) {
  return 0;
}
toff_t tiff_size(thandle_t h) {
  return static_cast<TiffBuffer*>(h)->data.size();
}
// 0 says that mapping is not available, so libtiff goes through the read callback.
int tiff_map(thandle_t, void**, toff_t*) {
  return 0;
}
void tiff_unmap(thandle_t, void*, toff_t) {}

std::vector<std::uint8_t> encode_tiff(const RgbaImage& img) {
  TiffBuffer buf;
  TIFF* t = TIFFClientOpen("image", "w", &buf, tiff_read, tiff_write, tiff_seek, tiff_close,
                           tiff_size, tiff_map, tiff_unmap);
  if (!t) return {};
  // Marks the fourth sample as straight alpha, matching RgbaImage; otherwise readers couldn't tell
  // it from premultiplied.
  std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(img.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(img.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // The default strip size is worked out from the scanline size, so the width, sample and layout
  // tags come first.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  bool ok = true;
  std::vector<std::uint8_t> row(row_bytes(img));
  for (int y = 0; ok && y < img.height; ++y) {
    // TIFFWriteScanline takes a mutable buffer, so it gets a copy and the const image stays
    // untouched.
    std::memcpy(row.data(), row_ptr(img, y), row.size());
    ok = TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
  }
  // Closing writes the remaining data and the directory into buf, so it must come before buf.data
  // is taken.
  TIFFClose(t);
  if (!ok) return {};
  // A member of a local isn't moved implicitly; without std::move the file would be copied.
  return std::move(buf.data);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is required: tolower is undefined for negative values other than
  // EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<ImageFormat> image_format_from_path(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  // Cutting off the directories first keeps their dots out of the search: "a.png/b" has no
  // extension.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext = lower(name.substr(dot + 1));
  if (ext == "png") return ImageFormat::Png;
  if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpeg;
  if (ext == "webp") return ImageFormat::WebP;
  if (ext == "tif" || ext == "tiff") return ImageFormat::Tiff;
  return std::nullopt;
}

std::vector<std::uint8_t> encode_image(const RgbaImage& image, ImageFormat format) {
  // The encoders read height full rows without checking, so a short pixel buffer is refused here.
  // Extra bytes at the end are ignored.
  if (image.empty() ||
      image.pixels.size() < row_bytes(image) * static_cast<std::size_t>(image.height)) {
    return {};
  }
  switch (format) {
    case ImageFormat::Png:
      return encode_png(image);
    case ImageFormat::Jpeg:
      return encode_jpeg(image);
    case ImageFormat::WebP:
      return encode_webp(image);
    case ImageFormat::Tiff:
      return encode_tiff(image);
  }
  return {};
}

std::optional<std::string> save_image(const std::string& path, const RgbaImage& image) {
  auto format = image_format_from_path(path);
  if (!format) {
    return "the image format could not be determined from the file name \"" + path + "\"";
  }
  // Tested separately from encode_image, whose empty result would give the less exact message
  // below.
  if (image.empty()) return std::string("the image has no pixels");
  std::vector<std::uint8_t> bytes = encode_image(image, *format);
  if (bytes.empty()) return std::string("the image could not be encoded");
  // "wb" truncates an existing file, so opening it after encoding leaves that file intact when the
  // image can't be encoded.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "cannot create \"" + path + "\": " + std::strerror(errno);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved at once, as fclose may change errno.
  int write_errno = errno;
  // Buffered bytes may reach the disk only at fclose, so its failure counts as a write error. An
  // earlier fwrite error keeps its own errno.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    write_errno = errno;
  }
  if (!ok) return "cannot write \"" + path + "\": " + std::strerror(write_errno);
  return std::nullopt;
}

}  // namespace quill::gui
