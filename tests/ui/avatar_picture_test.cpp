#include "pictures/avatar_picture.h"

#include <gtest/gtest.h>
// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>

#include <dlfcn.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "gui/color.h"
#include "gui/image_write.h"
#include "support/hostile_pictures.h"
#include "support/jpeg_writer.h"

// Every operator new of this test binary goes through here, so a test can see the largest single
// allocation a call made and the most memory it held at once. Anything above kRefusedAllocation
// fails at once instead of touching gigabytes of memory.
namespace {
constexpr std::size_t kRefusedAllocation = std::size_t{512} << 20;
// Each block starts with its size, so that a release knows how much it returns.
constexpr std::size_t kHeader = alignof(std::max_align_t);
std::atomic<std::size_t> largest_allocation{0};
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void raise_to(std::atomic<std::size_t>& most, std::size_t value) {
  std::size_t seen = most.load(std::memory_order_relaxed);
  while (value > seen && !most.compare_exchange_weak(seen, value)) {
  }
}

// From its making on: the most memory held at once beyond what was held then.
struct HeldSince {
  std::size_t base = live_bytes.load();
  HeldSince() { peak_bytes = base; }
  std::size_t most() const { return peak_bytes.load() - base; }
};
}  // namespace

void* operator new(std::size_t size) {
  raise_to(largest_allocation, size);
  if (size > kRefusedAllocation) throw std::bad_alloc();
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  raise_to(peak_bytes, live_bytes += size);
  return block + kHeader;
}
// The replacement pairs malloc with free by design; GCC cannot see that once it inlines both.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  live_bytes -= size;
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
#pragma GCC diagnostic pop

// zlib's inflate, counted: a test can see how many bytes the decoders had zlib unpack.
namespace {
std::atomic<std::uint64_t> inflated_bytes{0};
}  // namespace

extern "C" int inflate(z_streamp stream, int flush) {
  using Inflate = int (*)(z_streamp, int);
  static const auto real = reinterpret_cast<Inflate>(::dlsym(RTLD_NEXT, "inflate"));
  const uLong before = stream->total_out;
  const int status = real(stream, flush);
  inflated_bytes += stream->total_out - before;
  return status;
}

namespace quill::pictures {
namespace {

using gui::Color32;
using gui::ImageFormat;
using gui::RgbaImage;
using test::jpeg_of;
using test::JpegOptions;

RgbaImage filled(int w, int h, std::array<std::uint8_t, 4> rgba) {
  RgbaImage img(w, h);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4)
    std::copy(rgba.begin(), rgba.end(), &img.pixels[i]);
  return img;
}

void set_pixel(RgbaImage& img, int x, int y, std::array<std::uint8_t, 4> rgba) {
  std::copy(rgba.begin(), rgba.end(),
            &img.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                         static_cast<std::size_t>(x)) *
                        4]);
}

std::string encoded(const RgbaImage& img, ImageFormat format) {
  const std::vector<std::uint8_t> bytes = gui::encode_image(img, format);
  return {bytes.begin(), bytes.end()};
}

// Pixels that do not compress, so that a picture's data is mostly its pixels.
RgbaImage noisy(int w, int h) {
  RgbaImage img(w, h);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    img.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
  }
  return img;
}

Color32 at(const gui::ColorImage& img, int x, int y) {
  return img.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                    static_cast<std::size_t>(x)];
}

std::string rgb_jpeg(const RgbaImage& img, const JpegOptions& options = {}) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < img.pixels.size(); i += 4)
    rgb.insert(rgb.end(), &img.pixels[i], &img.pixels[i + 3]);
  return jpeg_of(img.width, img.height, JCS_RGB, rgb, options);
}

// How tiff_of lays out its file.
struct TiffLayout {
  bool big = false;              // BigTIFF: 64-bit offsets
  bool big_endian = false;       // "MM" rather than "II"
  bool directory_first = false;  // the directory before the pixels, not after them
  int orientation = ORIENTATION_TOPLEFT;
  int rows_per_strip = 0;  // 0: one strip
};

// The picture's RGB as an uncompressed TIFF written by libtiff.
std::string tiff_of(const RgbaImage& img, const TiffLayout& layout) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("avatar_picture_test_" + std::to_string(::getpid()) + ".tif");
  const std::string mode =
      std::string("w") + (layout.big ? "8" : "") + (layout.big_endian ? "b" : "l");
  TIFF* tiff = TIFFOpen(path.c_str(), mode.c_str());
  EXPECT_NE(tiff, nullptr);
  if (!tiff) return {};
  const int rows = layout.rows_per_strip > 0 ? layout.rows_per_strip : img.height;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, img.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, img.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
  if (layout.directory_first) {
    // libtiff writes the directory now and fills in the strips' places once they are written.
    TIFFDeferStrileArrayWriting(tiff);
    TIFFWriteCheck(tiff, 0, "tiff_of");
    TIFFWriteDirectory(tiff);
    TIFFSetDirectory(tiff, 0);
  }
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < img.pixels.size(); i += 4)
    rgb.insert(rgb.end(), &img.pixels[i], &img.pixels[i + 3]);
  const std::size_t stride = static_cast<std::size_t>(img.width) * 3;
  for (int y = 0, strip = 0; y < img.height; y += rows, ++strip) {
    const int n = std::min(rows, img.height - y);
    TIFFWriteEncodedStrip(tiff, static_cast<std::uint32_t>(strip), &rgb[y * stride],
                          static_cast<tmsize_t>(n * stride));
  }
  if (layout.directory_first) TIFFForceStrileArrayWriting(tiff);
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

// An 8 x 8 PNG of mid grey, 128 in every channel, with the chunks `add` sets.
std::string grey_png_with(const std::function<void(png_structp, png_infop)>& add) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  test::write_png_into(png, out);
  png_set_IHDR(png, info, 8, 8, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  add(png, info);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(8 * 3, 128);
  for (int y = 0; y < 8; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An Exif block that holds only an orientation, in either byte order.
std::string exif_with_orientation(int orientation, bool little_endian) {
  std::string e("Exif\0\0", 6);
  auto put16 = [&](int v) {
    const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xff);
    e += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  };
  auto put32 = [&](int v) {
    little_endian ? (put16(v & 0xffff), put16(v >> 16)) : (put16(v >> 16), put16(v & 0xffff));
  };
  e += little_endian ? "II" : "MM";
  put16(42);
  put32(8);  // the first directory follows the header
  put16(1);  // one entry: the orientation, one short
  put16(0x0112);
  put16(3);
  put32(1);
  put16(orientation);
  put16(0);
  put32(0);  // no further directory
  return e;
}

// ---- decode_avatar_picture ------------------------------------------------------------------

TEST(DecodeAvatarPicture, MasksThePictureToTheInscribedCircle) {
  struct Case {
    int w, h;
    std::uint8_t alpha_in;
    int x, y;
    std::uint8_t alpha_out;
  };
  const Case cases[] = {
      {16, 16, 255, 0, 0, 0},      // corners are outside the circle
      {16, 16, 255, 15, 15, 0},    //
      {16, 16, 255, 8, 8, 255},    // the middle keeps its colour
      {16, 16, 255, 0, 7, 251},    // on the edge: the part of the pixel inside
      {16, 16, 255, 1, 3, 152},    //
      {16, 16, 255, 2, 2, 184},    //
      {16, 16, 128, 8, 8, 128},    // the picture's own alpha is kept inside
      {16, 16, 128, 0, 7, 126},    // and scaled on the edge
      {40, 20, 255, 0, 10, 252},   // a wide picture: the circle of its centred square
      {40, 20, 255, 2, 3, 147},    //
      {40, 20, 255, 19, 19, 0},    //
      {20, 40, 255, 10, 0, 252},   // a tall one
      {20, 40, 255, 10, 10, 255},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " alpha " << int(c.alpha_in) << " at "
                                    << c.x << "," << c.y);
    const auto decoded = decode_avatar_picture(
        encoded(filled(c.w, c.h, {200, 100, 50, c.alpha_in}), ImageFormat::Png));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->width, std::min(c.w, c.h));
    ASSERT_EQ(decoded->height, std::min(c.w, c.h));
    EXPECT_EQ(at(*decoded, c.x, c.y), Color32::from_rgba_unmultiplied(200, 100, 50, c.alpha_out));
  }
}

TEST(DecodeAvatarPicture, TellsTheFormatFromTheBytes) {
  // Two flat halves meeting on a JPEG block edge, so that even JPEG keeps them apart.
  RgbaImage img = filled(16, 16, {30, 160, 90, 255});
  for (int y = 8; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) set_pixel(img, x, y, {240, 20, 20, 255});
  }
  // The same halves in inverted CMYK, each with some black: (255 - C) is the cyan ink, and so on.
  std::vector<std::uint8_t> cmyk;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::array<std::uint8_t, 4> upper{48, 255, 143, 160}, lower{255, 21, 21, 240};
      const auto& p = y < 8 ? upper : lower;
      cmyk.insert(cmyk.end(), p.begin(), p.end());
    }
  }
  struct Case {
    const char* what;
    std::string bytes;
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {
      {"png", encoded(img, ImageFormat::Png), 0},
      {"jpeg", encoded(img, ImageFormat::Jpeg), 8},
      {"cmyk jpeg", jpeg_of(16, 16, JCS_CMYK, cmyk), 8},
      {"ycck jpeg", jpeg_of(16, 16, JCS_CMYK, cmyk, {.stored = JCS_YCCK}), 8},
      {"webp", encoded(img, ImageFormat::WebP), 0},
      {"tiff", encoded(img, ImageFormat::Tiff), 0},
      {"bigtiff", tiff_of(img, {.big = true}), 0},
      {"big-endian bigtiff", tiff_of(img, {.big = true, .big_endian = true}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode_avatar_picture(c.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width, 16);
    EXPECT_EQ(decoded->height, 16);
    const Color32 upper = at(*decoded, 8, 4);
    const Color32 lower = at(*decoded, 8, 12);
    EXPECT_EQ(upper.a, 255);
    EXPECT_EQ(lower.a, 255);
    EXPECT_NEAR(upper.r, 30, c.tolerance);
    EXPECT_NEAR(upper.g, 160, c.tolerance);
    EXPECT_NEAR(lower.r, 240, c.tolerance);
    EXPECT_NEAR(lower.g, 20, c.tolerance);
  }
}

TEST(DecodeAvatarPicture, TiffAlphaComesBackStraight) {
  // libtiff hands out premultiplied colours; a half-transparent pixel must not come out darker.
  const auto decoded =
      decode_avatar_picture(encoded(filled(16, 16, {200, 100, 50, 128}), ImageFormat::Tiff));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // The trip through 8-bit premultiplied values may cost one step.
  const Color32 got = at(*decoded, 8, 8);
  const Color32 want = Color32::from_rgba_unmultiplied(200, 100, 50, 128);
  EXPECT_EQ(got.a, want.a);
  EXPECT_NEAR(got.r, want.r, 1);
  EXPECT_NEAR(got.g, want.g, 1);
  EXPECT_NEAR(got.b, want.b, 1);
}

TEST(DecodeAvatarPicture, PngTakesTheGammaItsFileStates) {
  // Mid grey stored with a linear gamma is lighter on screen than mid grey stored for sRGB.
  struct Case {
    const char* what;
    std::function<void(png_structp, png_infop)> add;
    int shown;
  };
  const Case cases[] = {
      {"no gamma", [](png_structp, png_infop) {}, 128},
      {"srgb", [](png_structp p, png_infop i) { png_set_sRGB(p, i, PNG_sRGB_INTENT_PERCEPTUAL); },
       128},
      {"gamma 1/2.2", [](png_structp p, png_infop i) { png_set_gAMA(p, i, 1 / 2.2); }, 128},
      {"gamma 1.0", [](png_structp p, png_infop i) { png_set_gAMA(p, i, 1.0); }, 186},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode_avatar_picture(grey_png_with(c.add));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const Color32 mid = at(*decoded, 8, 8);
    EXPECT_EQ(mid.a, 255);
    EXPECT_NEAR(mid.r, c.shown, 1);
    EXPECT_NEAR(mid.b, c.shown, 1);
  }
}

TEST(DecodeAvatarPicture, PngTextIsNeverUnpacked) {
  // A few kilobytes of compressed text chunks that would unpack to megabytes, and a chunk of a
  // kind no reader knows: nothing of them is shown, so none is unpacked or kept.
  const std::string text(1 << 20, 'a');
  const std::string plain(100, 'a');
  const std::string png = grey_png_with([&](png_structp p, png_infop i) {
    std::vector<png_text> chunks(24);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      chunks[k].compression = k % 3 == 0   ? PNG_TEXT_COMPRESSION_NONE
                              : k % 3 == 1 ? PNG_TEXT_COMPRESSION_zTXt
                                           : PNG_ITXT_COMPRESSION_zTXt;
      chunks[k].key = const_cast<char*>("Comment");
      chunks[k].text = const_cast<char*>(k % 3 == 0 ? plain.c_str() : text.c_str());
    }
    png_set_text(p, i, chunks.data(), static_cast<int>(chunks.size()));
    png_unknown_chunk unknown{};
    std::memcpy(unknown.name, "quIl", 5);
    std::vector<png_byte> data(64, 7);
    unknown.data = data.data();
    unknown.size = data.size();
    unknown.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_unknown_chunks(p, i, &unknown, 1);
  });
  ASSERT_LT(png.size(), std::size_t{64} << 10);
  inflated_bytes = 0;
  const auto decoded = decode_avatar_picture(png);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(at(*decoded, 8, 8).g, 128);
  // The pixels unpack to 8 rows of a filter byte and 24 samples.
  EXPECT_EQ(inflated_bytes.load(), 8u * 25u);
}

TEST(DecodeAvatarPicture, UnreadableBytesGiveTheDecodersDescription) {
  const std::string png = encoded(filled(8, 8, {1, 2, 3, 255}), ImageFormat::Png);
  const std::string jpeg = encoded(filled(8, 8, {1, 2, 3, 255}), ImageFormat::Jpeg);
  // Files cut off halfway through their pixels: none may come back with the rest made up.
  const RgbaImage noise = noisy(64, 64);
  auto first_half = [&](ImageFormat format) {
    const std::string whole = encoded(noise, format);
    return whole.substr(0, whole.size() / 2);
  };
  for (const std::string& bytes :
       {std::string(), std::string("<html>not a picture</html>"), png.substr(0, 40),
        jpeg.substr(0, 30), std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), first_half(ImageFormat::Png),
        first_half(ImageFormat::Jpeg), first_half(ImageFormat::WebP),
        first_half(ImageFormat::Tiff)}) {
    SCOPED_TRACE(bytes.size());
    const auto decoded = decode_avatar_picture(bytes);
    ASSERT_FALSE(decoded.ok());
    const std::string& text = decoded.error();
    EXPECT_TRUE(text.starts_with("The picture could not be read (")) << text;
    EXPECT_TRUE(text.ends_with(").")) << text;
    EXPECT_GT(text.size(), std::string("The picture could not be read ().").size()) << text;
  }
}

// A classic little-endian TIFF of one strip whose strip starts `past` bytes after the file's end.
std::string tiff_with_strip_past_the_end(std::uint32_t past) {
  std::string tiff = tiff_of(noisy(16, 16), {});
  EXPECT_EQ(tiff.substr(0, 4), std::string("II*\0", 4));
  std::uint32_t ifd;
  std::memcpy(&ifd, &tiff[4], 4);
  std::uint16_t count;
  std::memcpy(&count, &tiff[ifd], 2);
  constexpr std::uint16_t kStripOffsetsTag = 273, kLongType = 4;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12u * i;
    std::uint16_t tag;
    std::memcpy(&tag, &tiff[entry], 2);
    if (tag != kStripOffsetsTag) continue;
    const auto offset = static_cast<std::uint32_t>(tiff.size()) + past;
    std::memcpy(&tiff[entry + 2], &kLongType, 2);
    std::memcpy(&tiff[entry + 8], &offset, 4);
  }
  return tiff;
}

// The JPEG up to the end of its first scan's header, then the end-of-picture marker: no pixel data.
std::string without_scan_data(const std::string& jpeg) {
  const std::size_t scan = jpeg.find("\xff\xda");
  const std::size_t header = 2 + (static_cast<unsigned char>(jpeg[scan + 2]) << 8 |
                                  static_cast<unsigned char>(jpeg[scan + 3]));
  return jpeg.substr(0, scan + header) + "\xff\xd9";
}

TEST(DecodeAvatarPicture, RefusesDataThatEndsBeforeThePicture) {
  const RgbaImage noise = noisy(64, 64);
  const std::string jpeg = encoded(noise, ImageFormat::Jpeg);
  // The first scan of a progressive JPEG holds every block's mean colour; the later ones add
  // detail.
  const std::string progressive = rgb_jpeg(noise, {.progressive = true});
  // Its first scan's data ends at the next marker (a table or the next scan); a byte 0xff within
  // the data is followed by 0.
  const std::size_t first_scan = progressive.find("\xff\xda");
  const std::size_t first_scan_end = std::min(progressive.find("\xff\xc4", first_scan + 2),
                                              progressive.find("\xff\xda", first_scan + 2));
  // The directory first and its strips after it, as cloud-optimised files are laid out.
  const std::string tiff = tiff_of(noise, {.directory_first = true, .rows_per_strip = 8});
  struct Case {
    const char* what;
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {"jpeg cut short before its end marker", jpeg.substr(0, jpeg.size() / 2) + "\xff\xd9",
       "Corrupt JPEG data: premature end of data segment"},
      {"jpeg without scan data", without_scan_data(jpeg),
       "Corrupt JPEG data: premature end of data segment"},
      {"progressive jpeg without scan data", without_scan_data(progressive),
       "Corrupt JPEG data: premature end of data segment"},
      {"progressive jpeg cut short in its first scan",
       progressive.substr(0, (first_scan + first_scan_end) / 2) + "\xff\xd9",
       "Corrupt JPEG data: premature end of data segment"},
      {"tiff cut after its directory", tiff.substr(0, tiff.size() / 2), "the TIFF data ends early"},
      {"tiff strip past the end", tiff_with_strip_past_the_end(1000), "the TIFF data ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode_avatar_picture(c.bytes);
    EXPECT_FALSE(decoded.ok());
    if (!decoded.ok()) {
      EXPECT_EQ(decoded.error(), std::string("The picture could not be read (") + c.why + ").");
    }
  }
}

// ---- Pictures that announce huge sizes ----------------------------------------------------------

std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// A real PNG whose IHDR (with a valid checksum) claims another size, and interlacing if asked.
std::string png_claiming(std::uint32_t w, std::uint32_t h, bool interlaced = false) {
  std::string png = encoded(filled(4, 4, {9, 9, 9, 255}), ImageFormat::Png);
  put_be32(png, 16, w);
  put_be32(png, 20, h);
  png[28] = interlaced ? 1 : 0;
  put_be32(png, 29, crc32_of(std::string_view(png).substr(12, 17)));
  return png;
}

std::string jpeg_claiming(std::uint16_t w, std::uint16_t h) {
  std::string jpeg = encoded(filled(8, 8, {9, 9, 9, 255}), ImageFormat::Jpeg);
  const std::size_t sof = jpeg.find("\xff\xc0");
  jpeg[sof + 5] = static_cast<char>(h >> 8);
  jpeg[sof + 6] = static_cast<char>(h & 0xff);
  jpeg[sof + 7] = static_cast<char>(w >> 8);
  jpeg[sof + 8] = static_cast<char>(w & 0xff);
  return jpeg;
}

// The lossless WebP header holds 14-bit sides, less one: up to 16384.
std::string webp_claiming(std::uint32_t w, std::uint32_t h) {
  std::string webp = encoded(filled(4, 4, {9, 9, 9, 255}), ImageFormat::WebP);
  EXPECT_EQ(webp.substr(12, 4), "VP8L");
  std::uint32_t bits;
  std::memcpy(&bits, &webp[21], 4);
  bits = (bits & ~0x0fffffffu) | (w - 1) | ((h - 1) << 14);
  std::memcpy(&webp[21], &bits, 4);
  return webp;
}

// Rewrites the little-endian TIFF's width and length entries as 32-bit values.
constexpr std::uint16_t kWidthTag = 256, kLengthTag = 257;
std::string tiff_claiming(std::uint32_t w, std::uint32_t h,
                          std::string tiff = encoded(filled(4, 4, {9, 9, 9, 255}),
                                                     ImageFormat::Tiff)) {
  EXPECT_EQ(tiff.substr(0, 2), "II");
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(tiff[at]) |
                                      static_cast<unsigned char>(tiff[at + 1]) << 8);
  };
  std::uint32_t ifd;
  std::memcpy(&ifd, &tiff[4], 4);
  const std::uint16_t count = u16(ifd);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12u * i;
    const std::uint16_t tag = u16(entry);
    if (tag != kWidthTag && tag != kLengthTag) continue;
    const std::uint16_t type_long = 4;
    const std::uint32_t one = 1, value = tag == kWidthTag ? w : h;
    std::memcpy(&tiff[entry + 2], &type_long, 2);
    std::memcpy(&tiff[entry + 4], &one, 4);
    std::memcpy(&tiff[entry + 8], &value, 4);
  }
  return tiff;
}

TEST(DecodeAvatarPicture, RefusesAnnouncedHugeSizesBeforeAllocatingPixels) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* size;
  };
  const Case cases[] = {
      {"png", png_claiming(100'000, 100'000), "100000 \u00d7 100000"},
      {"png one long side", png_claiming(kMaxPictureSide + 1, 1), "16385 \u00d7 1"},
      {"png many pixels", png_claiming(10'000, 5'001), "10000 \u00d7 5001"},
      {"jpeg", jpeg_claiming(60'000, 60'000), "60000 \u00d7 60000"},
      {"webp", webp_claiming(16384, 16384), "16384 \u00d7 16384"},
      {"tiff", tiff_claiming(100'000, 100'000), "100000 \u00d7 100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    largest_allocation = 0;
    const auto decoded = decode_avatar_picture(c.bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), std::string("The picture could not be read (the picture is ") +
                                   c.size + " pixels, more than the app takes).");
    EXPECT_LT(largest_allocation.load(), std::size_t{1} << 20);
  }
}

TEST(DecodeAvatarPicture, TakesAPictureAtTheSideBound) {
  const auto decoded =
      decode_avatar_picture(encoded(filled(kMaxPictureSide, 1, {9, 9, 9, 255}), ImageFormat::Png));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, kSmallestPictureSide);  // its square is one pixel
}

// ---- Pictures of any shape and size ------------------------------------------------------------

constexpr std::array<std::uint8_t, 4> kRed{220, 0, 0, 255}, kGreen{0, 200, 0, 255},
    kBlue{0, 0, 230, 255};

// A green centred square (left and top at the rounded-down halves of the margins) with red
// before it and blue after it.
RgbaImage green_square_in_bands(int w, int h) {
  RgbaImage img = filled(w, h, kGreen);
  const int side = std::min(w, h);
  const int left = (w - side) / 2, top = (h - side) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x < left || y < top) set_pixel(img, x, y, kRed);
      if (x >= left + side || y >= top + side) set_pixel(img, x, y, kBlue);
    }
  }
  return img;
}

TEST(DecodeAvatarPicture, EveryShapeBecomesTheDiscOfItsCentredSquare) {
  struct Case {
    const char* what;
    int w, h;
    int side;
  };
  // Strips whose square is a few pixels, and a single pixel, still make a disc that fills the
  // avatar, not a sliver of it or a square.
  const Case cases[] = {
      {"wide strip", 10'000, 10, kSmallestPictureSide},
      {"tall strip", 10, 10'000, kSmallestPictureSide},
      {"one pixel", 1, 1, kSmallestPictureSide},
      {"wide", 301, 200, 200},
      {"tall", 200, 301, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded =
        decode_avatar_picture(encoded(green_square_in_bands(c.w, c.h), ImageFormat::Png));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->width, c.side);
    ASSERT_EQ(decoded->height, c.side);
    const int last = c.side - 1, mid = c.side / 2;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
      EXPECT_EQ(at(*decoded, x, y).a, 0) << "corner " << x << "," << y;
    }
    EXPECT_EQ(at(*decoded, mid, mid), Color32::from_rgba_unmultiplied(0, 200, 0, 255));
    int edge = 0;
    for (const Color32 p : decoded->pixels) {
      edge += p.a > 0 && p.a < 255;
      ASSERT_EQ(p, Color32::from_rgba_unmultiplied(0, 200, 0, p.a));  // nothing of the bands
    }
    EXPECT_GT(edge, 0);  // the disc has a soft round edge
  }
}

std::string lossy_webp(const RgbaImage& img) {
  std::uint8_t* data = nullptr;
  const std::size_t n =
      WebPEncodeRGBA(img.pixels.data(), img.width, img.height, img.width * 4, 90, &data);
  std::string out(reinterpret_cast<const char*>(data), n);
  WebPFree(data);
  return out;
}

TEST(DecodeAvatarPicture, PngOfZerosShrinksToTheLargestAvatarWithinTheBudget) {
  // The largest avatar, drawn at the largest scale, shows no more than this.
  static_assert(kLargestPictureSide == 608);
  // A few hundred KB that unpack to 196 MB.
  const std::string zeros = test::png_of(
      7000, 7000, false, [](int, std::uint8_t* rgba) { std::memset(rgba, 0, 7000 * 4); });
  const HeldSince held;
  const auto decoded = decode_avatar_picture(zeros);
  EXPECT_LE(held.most(), kPictureMemoryBudget);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, kLargestPictureSide);
  EXPECT_EQ(decoded->height, kLargestPictureSide);
  EXPECT_EQ(at(*decoded, 304, 304), Color32::kTransparent);
}

TEST(DecodeAvatarPicture, LargePicturesOfEveryFormatShrinkWithinTheBudget) {
  // The square's left half is green and its right half half-transparent blue.
  RgbaImage halves = green_square_in_bands(1000, 800);
  for (int y = 0; y < 800; ++y) {
    for (int x = 500; x < 900; ++x) set_pixel(halves, x, y, {0, 0, 230, 128});
  }
  auto halves_row = [&](int y, std::uint8_t* rgba) {
    std::memcpy(rgba, &halves.pixels[static_cast<std::size_t>(y) * 1000 * 4], 1000 * 4);
  };
  struct Case {
    const char* what;
    std::string bytes;
    int tolerance;  // for lossy formats
  };
  const Case cases[] = {
      {"png", encoded(halves, ImageFormat::Png), 0},
      {"interlaced png", test::png_of(1000, 800, true, halves_row), 0},
      {"jpeg", encoded(halves, ImageFormat::Jpeg), 10},
      {"lossless webp", encoded(halves, ImageFormat::WebP), 1},
      {"lossy webp", lossy_webp(halves), 10},
      {"tiff", encoded(halves, ImageFormat::Tiff), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeldSince held;
    const auto decoded = decode_avatar_picture(c.bytes);
    EXPECT_LE(held.most(), kPictureMemoryBudget);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->width, kLargestPictureSide);
    ASSERT_EQ(decoded->height, kLargestPictureSide);
    const int mid = kLargestPictureSide / 2;
    const Color32 left = at(*decoded, 150, mid), right = at(*decoded, 458, mid);
    const Color32 green = Color32::from_rgba_unmultiplied(0, 200, 0, 255);
    const Color32 blue = Color32::from_rgba_unmultiplied(0, 0, 230, 128);
    EXPECT_EQ(left.a, 255);
    EXPECT_NEAR(left.g, green.g, c.tolerance);
    EXPECT_NEAR(left.r, 0, c.tolerance);
    if (std::string_view(c.what) != "jpeg") {  // JPEG keeps no alpha
      EXPECT_NEAR(right.a, blue.a, c.tolerance);
      EXPECT_NEAR(right.b, blue.b, c.tolerance);
      EXPECT_NEAR(right.g, 0, c.tolerance);
    }
  }
}

TEST(DecodeAvatarPicture, RefusesPicturesThatCannotBeReadWithinTheBudget) {
  // Each would have to be held whole: an interlaced PNG, the coefficients of a progressive JPEG,
  // the pixels of a lossless WebP and the raster of a TIFF.
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"interlaced png", png_claiming(5000, 5000, true)},
      {"progressive jpeg", test::scan_bomb_jpeg(7000, 3)},
      {"lossless webp", webp_claiming(5000, 5000)},
      {"tiff", tiff_claiming(5000, 5000)},
      // The raster's 49 000 000 bytes are within 48 MiB; the resampler's 7 MB are not.
      {"tiff whose resampler tips it over", tiff_claiming(3500, 3500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    largest_allocation = 0;
    const auto decoded = decode_avatar_picture(c.bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(),
              "The picture could not be read (reading the picture would take more than 48 MiB of "
              "memory).");
    EXPECT_LT(largest_allocation.load(), std::size_t{1} << 20);
  }
}

TEST(DecodeAvatarPicture, CountsTheCopyThatTurnsAPictureUpright) {
  // Each picture's reading takes a little less than 48 MiB, and turning its 608-pixel square
  // upright 1.5 MB more. The JPEG's coefficients (4608 pixels square), its scaled row and the
  // resampler leave 370 KB; the TIFF's raster (3264 pixels square) and the resampler 220 KB.
  const std::string jpeg = test::scan_bomb_jpeg(4608, 3);
  const std::string exif = exif_with_orientation(6, true);
  const auto segment = static_cast<unsigned>(exif.size() + 2);
  std::string turned_jpeg = jpeg;
  turned_jpeg.insert(2, std::string{'\xff', '\xe1', static_cast<char>(segment >> 8),
                                    static_cast<char>(segment & 0xff)} +
                            exif);
  struct Case {
    const char* what;
    std::string upright, turned;
    bool whole;  // the upright file holds all its pixels (the TIFF only claims its size)
  };
  const Case cases[] = {
      {"progressive jpeg", jpeg, turned_jpeg, true},
      {"tiff", tiff_claiming(3264, 3264),
       tiff_claiming(3264, 3264, tiff_of(filled(4, 4, {9, 9, 9, 255}), {.orientation = 6})), false},
  };
  const std::string refused =
      "The picture could not be read (reading the picture would take more than 48 MiB of memory).";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = decode_avatar_picture(c.upright);
    EXPECT_NE(read.ok() ? std::string() : read.error(), refused);
    if (c.whole) {
      EXPECT_TRUE(read.ok()) << read.error();
    }
    const auto turned = decode_avatar_picture(c.turned);
    ASSERT_FALSE(turned.ok());
    EXPECT_EQ(turned.error(), refused);
  }
}

TEST(DecodeAvatarPicture, GivesUpAJpegOfTooManyScansAtTheLimit) {
  const std::string at_limit = test::scan_bomb_jpeg(64, kMaxJpegScans);
  // Broken data follows the first scan past the limit: a decoder that went on would stumble on it
  // and say so instead.
  std::string past_limit = test::scan_bomb_jpeg(64, 40'000);
  const std::size_t first_empty_scan = past_limit.find("\xff\xda", past_limit.find("\xff\xda") + 2);
  past_limit.insert(first_empty_scan + test::kEmptyScanBytes * kMaxJpegScans,
                    std::string_view("\xff\xda\x00\x02", 4));  // a scan header too short

  const auto read = decode_avatar_picture(at_limit);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->width, 64);

  const auto given_up = decode_avatar_picture(past_limit);
  ASSERT_FALSE(given_up.ok());
  EXPECT_EQ(given_up.error(), "The picture could not be read (the JPEG data has more than " +
                                  std::to_string(kMaxJpegScans) + " scans).");
}

// ---- prepare_avatar_png -----------------------------------------------------------------------

class PrepareAvatarPng : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("avatar_picture_test_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
};

// The PNG's pixels as straight RGBA, read with libpng itself.
RgbaImage read_png(const std::string& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) << png.message;
  png.format = PNG_FORMAT_RGBA;
  RgbaImage out(static_cast<int>(png.width), static_cast<int>(png.height));
  EXPECT_TRUE(png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) << png.message;
  png_image_free(&png);
  return out;
}

TEST_F(PrepareAvatarPng, KeepsOnlyTheCentredSquareScaledTo128) {
  struct Case {
    const char* what;
    int w, h;
    ImageFormat format;
  };
  // Bands of red and blue lie outside the centred square; only green may reach the result.
  // With an odd margin the square starts at the rounded-down half.
  for (const Case& c :
       {Case{"wide", 301, 200, ImageFormat::Png}, Case{"tall", 200, 301, ImageFormat::WebP},
        Case{"one pixel", 1, 1, ImageFormat::Tiff}}) {
    SCOPED_TRACE(c.what);
    const RgbaImage img = green_square_in_bands(c.w, c.h);
    const auto png = prepare_avatar_png(write("picked", encoded(img, c.format)));
    ASSERT_TRUE(png.ok()) << png.error();
    ASSERT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
    const RgbaImage out = read_png(*png);
    ASSERT_EQ(out.width, 128);
    ASSERT_EQ(out.height, 128);
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        ASSERT_EQ(out.pixel(x, y), kGreen) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(PrepareAvatarPng, TurnsAPhotoUprightByItsExifOrientation) {
  // The picture as it is meant to be seen, 19 x 16: a square of four coloured quarters between a
  // red band of one column and a blue band of two. A camera stores it turned or mirrored and
  // records how to show it.
  constexpr int kShownW = 19, kShownH = 16;
  constexpr std::array<std::uint8_t, 4> kYellow{255, 220, 0, 255}, kCyan{0, 200, 220, 255},
      kMagenta{220, 0, 200, 255};
  const std::array<std::uint8_t, 4> quarters[2][2] = {{kYellow, kCyan}, {kMagenta, kGreen}};
  RgbaImage shown(kShownW, kShownH);
  for (int y = 0; y < kShownH; ++y) {
    for (int x = 0; x < kShownW; ++x) {
      const int in_square = x - 1;
      set_pixel(shown, x, y,
                in_square < 0     ? kRed
                : in_square >= 16 ? kBlue
                                  : quarters[y / 8][in_square / 8]);
    }
  }
  // Where the stored pixel (x, y) of a w x h picture is shown, for each orientation.
  using Place = std::pair<int, int> (*)(int x, int y, int w, int h);
  struct Case {
    int orientation;
    Place place;
    bool little_endian;
  };
  const Case cases[] = {
      {1,
       [](int x, int y, int, int) {
         return std::pair{x, y};
       },
       false},
      {2,
       [](int x, int y, int w, int) {
         return std::pair{w - 1 - x, y};
       },
       true},
      {3,
       [](int x, int y, int w, int h) {
         return std::pair{w - 1 - x, h - 1 - y};
       },
       false},
      {4,
       [](int x, int y, int, int h) {
         return std::pair{x, h - 1 - y};
       },
       true},
      {5,
       [](int x, int y, int, int) {
         return std::pair{y, x};
       },
       false},
      {6,
       [](int x, int y, int, int h) {
         return std::pair{h - 1 - y, x};
       },
       true},
      {7,
       [](int x, int y, int w, int h) {
         return std::pair{h - 1 - y, w - 1 - x};
       },
       false},
      {8,
       [](int x, int y, int w, int) {
         return std::pair{y, w - 1 - x};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
    const bool turned = c.orientation >= 5;
    const int w = turned ? kShownH : kShownW, h = turned ? kShownW : kShownH;
    RgbaImage stored(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto [sx, sy] = c.place(x, y, w, h);
        set_pixel(stored, x, y, shown.pixel(sx, sy));
      }
    }
    // A JPEG records the orientation in its Exif block, a TIFF in a tag of the same meaning.
    const std::pair<const char*, std::string> files[] = {
        {"photo.jpg",
         rgb_jpeg(stored, {.exif = exif_with_orientation(c.orientation, c.little_endian)})},
        {"photo.tif", tiff_of(stored, {.orientation = c.orientation})},
    };
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(name);
      const auto png = prepare_avatar_png(write(name, bytes));
      ASSERT_TRUE(png.ok()) << png.error();
      const RgbaImage out = read_png(*png);
      ASSERT_EQ(out.width, 128);
      // Each quarter keeps its colour up to the square's edges; a square turned the wrong way, or
      // cut one column off, shows another quarter's colour or a band's.
      int wrong = 0;
      for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
          if (std::abs(x - 64) < 16 || std::abs(y - 64) < 16) continue;  // the filter's ringing
          const auto want = quarters[y / 64][x / 64];
          const auto got = out.pixel(x, y);
          for (int k = 0; k < 3; ++k) wrong += std::abs(got[k] - want[k]) > 24;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(PrepareAvatarPng, TransparentPixelsLendNoColour) {
  // The left half is fully transparent red: scaling must not tint the green half's edge.
  RgbaImage img = filled(256, 256, {0, 200, 0, 255});
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 128; ++x) set_pixel(img, x, y, {255, 0, 0, 0});
  }
  const auto png = prepare_avatar_png(write("half.png", encoded(img, ImageFormat::Png)));
  ASSERT_TRUE(png.ok()) << png.error();
  const RgbaImage out = read_png(*png);
  int partial = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const auto p = out.pixel(x, y);
      if (p[3] == 0) continue;
      partial += p[3] < 255;
      EXPECT_EQ(p[0], 0) << "at " << x << "," << y;
      EXPECT_EQ(p[1], 200) << "at " << x << "," << y;
    }
  }
  EXPECT_GT(partial, 0);  // the edge was softened, so the check above saw mixed pixels
}

TEST_F(PrepareAvatarPng, UnusableFilesSayWhy) {
  write("notes.txt", "just some words");
  std::filesystem::create_directories(dir_ / "folder");
  write("huge.png", png_claiming(100'000, 100'000));
  const std::string photo = encoded(noisy(64, 64), ImageFormat::Jpeg);
  write("cut.jpg", photo.substr(0, photo.size() / 2));
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"missing.png", "That file could not be read as a picture (No such file or directory)."},
      {"folder", "That file could not be read as a picture (not a regular file)."},
      {"notes.txt",
       "That file could not be read as a picture (the format of the data is not a known picture "
       "format)."},
      {"huge.png",
       "That file could not be read as a picture (the picture is 100000 \u00d7 100000 pixels, "
       "more than the app takes)."},
      {"cut.jpg", "That file could not be read as a picture (Premature end of JPEG file)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto png = prepare_avatar_png(dir_ / c.name);
    ASSERT_FALSE(png.ok());
    EXPECT_EQ(png.error(), c.text);
  }
}

}  // namespace
}  // namespace quill::pictures
