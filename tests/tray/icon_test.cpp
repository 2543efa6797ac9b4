/*
 * Checks the icons built into the program and the PNG decoder behind them. The embedded icons are
 * tested as raw bytes and again as decoded pixels, while small images made on the spot by libpng
 * feed the decoder layouts other than RGBA. Broken input is tried on both entry points: decode_png
 * reports failure in its result, whereas decode_embedded_png ends the process. The last test ties
 * the application icon, pixel by pixel, to the decoded about icon.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "icon/app_icon.h"
#include "icon/embedded_icons.h"
#include "icon/png_decode.h"

namespace quill {
namespace {

struct EmbeddedCase {
  const char* name;
  // A function pointer, so the icon is fetched when the test runs rather than when the case list
  // is built.
  std::span<const std::uint8_t> (*bytes)();
  int side;
};

// googletest finds this by argument-dependent lookup and prints the name in its messages instead
// of a dump of the struct's bytes.
void PrintTo(const EmbeddedCase& c, std::ostream* os) {
  *os << c.name;
}

class EmbeddedIconTest : public ::testing::TestWithParam<EmbeddedCase> {};

TEST_P(EmbeddedIconTest, IsAnEightBitRgbaPngOfItsSize) {
  const std::span<const std::uint8_t> png = GetParam().bytes();
  // The signature (8 bytes) and the whole IHDR chunk (4 length, 4 type, 13 data, 4 checksum) make
  // 33, so the reads at 24 and 25 below stay in range.
  ASSERT_GT(png.size(), 33u);
  // IHDR: bit depth 8, colour type 6 (RGBA).
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);

  const gui::RgbaImage image = decode_embedded_png(png);
  const int side = GetParam().side;
  ASSERT_EQ(image.width, side);
  ASSERT_EQ(image.height, side);
  ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(side * side * 4));
  // A tile on a transparent ground.
  EXPECT_EQ(image.pixel(0, 0)[3], 0);
  EXPECT_EQ(image.pixel(side / 2, side / 2)[3], 255);
}

INSTANTIATE_TEST_SUITE_P(Icons, EmbeddedIconTest,
                         ::testing::Values(EmbeddedCase{"window", window_icon_png, 512},
                                           EmbeddedCase{"about", about_icon_png, 256},
                                           EmbeddedCase{"tray", tray_icon_png, 88}),
                         [](const auto& info) { return std::string(info.param.name); });

// Packs `pixels`, which must hold w * h pixels in `format` without row padding, into a PNG in
// memory. The checks are EXPECT because googletest's ASSERT can't be used in a function that
// returns a value.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& pixels, int w, int h,
                                 png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call does the writing.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(DecodePng, ConvertsOtherLayoutsToRgba) {
  // Grey: opaque, the grey level in all three channels.
  auto grey = decode_png(encode({0, 200}, 2, 1, PNG_FORMAT_GRAY));
  ASSERT_TRUE(grey.ok()) << grey.error();
  EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 200, 200, 200, 255}));

  // Grey with alpha keeps its straight alpha.
  auto grey_alpha = decode_png(encode({90, 128}, 1, 1, PNG_FORMAT_GA));
  ASSERT_TRUE(grey_alpha.ok()) << grey_alpha.error();
  EXPECT_EQ(grey_alpha->pixels, (std::vector<std::uint8_t>{90, 90, 90, 128}));

  // RGB without alpha.
  auto rgb = decode_png(encode({10, 20, 30}, 1, 1, PNG_FORMAT_RGB));
  ASSERT_TRUE(rgb.ok()) << rgb.error();
  EXPECT_EQ(rgb->pixels, (std::vector<std::uint8_t>{10, 20, 30, 255}));
}

TEST(DecodePng, RejectsWhatIsNotAWholePng) {
  const std::span<const std::uint8_t> tray = tray_icon_png();
  const std::vector<std::uint8_t> truncated(tray.begin(), tray.begin() + tray.size() / 2);
  // A flipped byte in the image data: its chunk's checksum no longer matches.
  std::vector<std::uint8_t> damaged(tray.begin(), tray.end());
  const std::string text(damaged.begin(), damaged.end());
  const std::size_t idat = text.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // The find gives the chunk's type field, whose 4 letters precede the data, so this hits data
  // byte 16. XOR with 0xff is certain to change it.
  damaged[idat + 20] ^= 0xff;
  const std::vector<std::uint8_t> jpeg_magic = {0xff, 0xd8, 0xff, 0xe0, 0,
                                                0x10, 'J',  'F',  'I',  'F'};
  for (const auto& bytes : {std::vector<std::uint8_t>{}, truncated, damaged, jpeg_magic}) {
    EXPECT_FALSE(decode_png(bytes).ok()) << bytes.size() << " bytes";
  }
}

TEST(DecodeEmbeddedPngDeathTest, EndsTheProgramOnACorruptIcon) {
  const std::span<const std::uint8_t> tray = tray_icon_png();
  // 100 bytes keep the signature and IHDR whole, so the cut comes after a valid start.
  const std::vector<std::uint8_t> truncated(tray.begin(), tray.begin() + 100);
  EXPECT_DEATH(decode_embedded_png(truncated), "^embedded icon is a valid PNG");
}

TEST(AppIconImage, IsTheAboutIconInPremultipliedColours) {
  const gui::RgbaImage straight = decode_embedded_png(about_icon_png());
  const ColorImage image = app_icon_image();
  ASSERT_EQ(image.width, 256);
  ASSERT_EQ(image.height, 256);
  ASSERT_EQ(image.pixels.size(), 256u * 256u);

  int partly_covered = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const auto [r, g, b, a] = straight.pixel(x, y);
      const gui::Color32 got = image.pixels[static_cast<std::size_t>(y * 256 + x)];
      ASSERT_EQ(got, gui::Color32::from_rgba_unmultiplied(r, g, b, a)) << x << "," << y;
      // Only these alphas test the arithmetic: 255 leaves a colour unchanged and 0 reduces it to
      // nothing.
      if (a > 0 && a < 255) ++partly_covered;
    }
  }
  // The tile's soft edge and shadow: the conversion had real work to do.
  EXPECT_GT(partly_covered, 100);
  EXPECT_EQ(image.pixels[0], gui::Color32::kTransparent);
}

}  // namespace
}  // namespace quill
