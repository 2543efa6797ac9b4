#include <cairo.h>
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "gui/image_write.h"
#include "gui/painter.h"
#include "gui/render.h"
#include "support/temp_home.h"

namespace quill::gui {
namespace {

using Px = std::array<std::uint8_t, 4>;
constexpr Px kClear{0, 0, 0, 0};
constexpr Px kOpaqueWhite{255, 255, 255, 255};

RgbaImage render(const std::vector<ClippedShape>& shapes, Vec2 size, float ppp = 1) {
  Renderer r;
  return r.render(shapes, size, ppp);
}

std::vector<ClippedShape> unclipped(std::vector<Shape> shapes) {
  std::vector<ClippedShape> out;
  for (auto& s : shapes) out.push_back({Rect::everything(), std::move(s)});
  return out;
}

TEST(Render, FillsInsideAndNothingOutsideTheClip) {
  std::vector<ClippedShape> shapes = {
      {Rect{{0, 0}, {20, 40}}, Shape::rect_filled(Rect{{10, 10}, {30, 30}}, {}, Color32::kRed)}};
  for (float ppp : {1.0f, 2.0f}) {
    RgbaImage img = render(shapes, {40, 40}, ppp);
    ASSERT_EQ(img.width, static_cast<int>(40 * ppp));
    auto at = [&](float x, float y) {
      return img.pixel(static_cast<int>(x * ppp), static_cast<int>(y * ppp));
    };
    EXPECT_EQ(at(15, 15), (Px{255, 0, 0, 255})) << ppp;
    EXPECT_EQ(at(25, 15), kClear) << "clipped away at " << ppp;
    EXPECT_EQ(at(5, 5), kClear) << ppp;
  }
}

TEST(Render, StrokeKindMovesTheEdge) {
  // A 20 × 20 square from x = 10 outlined 4 wide; row y = 20 crosses its left edge.
  struct Case {
    StrokeKind kind;
    std::vector<int> inked, clear;
  };
  const Case cases[] = {
      {StrokeKind::Inside, {10, 13}, {9, 14}},
      {StrokeKind::Middle, {8, 11}, {7, 12}},
      {StrokeKind::Outside, {6, 9}, {5, 10}},
  };
  for (const auto& c : cases) {
    RgbaImage img = render(unclipped({Shape::rect_stroke(Rect{{10, 10}, {30, 30}}, {},
                                                         Stroke(4, Color32::kWhite), c.kind)}),
                           {40, 40});
    for (int x : c.inked) EXPECT_EQ(img.pixel(x, 20), kOpaqueWhite) << x;
    for (int x : c.clear) EXPECT_EQ(img.pixel(x, 20), kClear) << x;
  }
}

TEST(Render, PaintOrderAndTranslucencyAsAnSvgViewerShowsThem) {
  RgbaImage img =
      render(unclipped({Shape::rect_filled(Rect{{0, 0}, {20, 20}}, {}, Color32::kBlack),
                        Shape::circle_filled({10, 10}, 6, Color32::kBlue),
                        // White at half opacity, premultiplied in linear light: the SVG writer
                        // calls it #ffffff at opacity 0.5, so over black it must come out mid grey.
                        Shape::rect_filled(Rect{{0, 0}, {4, 4}}, {}, Color32{188, 188, 188, 128})}),
             {20, 20});
  EXPECT_EQ(img.pixel(10, 10), (Px{0, 0, 255, 255}));
  EXPECT_EQ(img.pixel(18, 18), (Px{0, 0, 0, 255}));
  Px grey = img.pixel(1, 1);
  EXPECT_NEAR(grey[0], 128, 1);
  EXPECT_EQ(grey[3], 255);
}

TEST(Render, TextInksOnlyInsideItsGalley) {
  auto fonts = std::make_shared<Fonts>();
  GraphicLayers layers;
  Painter painter(layers, fonts, LayerId{});
  const Pos2 pos{6, 4};
  auto galley =
      painter.layout_no_wrap("Hg 25:00 \U0001F600", FontId::proportional(20), Color32::kWhite);
  painter.galley(pos, galley, Color32::kWhite);
  auto shapes = layers.drain();
  for (float ppp : {1.0f, 2.0f}) {
    RgbaImage img = render(shapes, {200, 40}, ppp);
    const Rect box = galley->rect.translate(pos);
    int inked = 0, outside = 0, coloured = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        Px p = img.pixel(x, y);
        if (p[3] == 0) continue;
        ++inked;
        if (p[0] != p[2]) ++coloured;  // the emoji is not white
        Pos2 pt{(x + 0.5f) / ppp, (y + 0.5f) / ppp};
        if (!box.expand(1).contains(pt)) ++outside;
      }
    }
    EXPECT_GT(inked, 150 * ppp * ppp) << ppp;
    EXPECT_GT(coloured, 20 * ppp * ppp) << ppp;
    EXPECT_EQ(outside, 0) << ppp;
  }
}

TEST(Render, MeshesTexturedAndVertexColoured) {
  Renderer r;
  RgbaImage tex(2, 2);
  const std::uint8_t texels[] = {255, 0, 0,   255, 0,   255, 0,   255,
                                 0,   0, 255, 255, 255, 255, 255, 255};
  std::memcpy(tex.pixels.data(), texels, sizeof texels);
  r.set_texture(7, tex);
  Mesh tri;
  tri.colored_vertex({40, 0}, Color32::kRed);
  tri.colored_vertex({80, 0}, Color32::kRed);
  tri.colored_vertex({40, 40}, Color32::kBlue);
  tri.add_triangle(0, 1, 2);
  auto shapes =
      unclipped({Shape::image(7, Rect{{0, 0}, {40, 40}}, Rect{{0, 0}, {1, 1}}, Color32::kWhite),
                 Shape::mesh(tri),
                 Shape::image(99, Rect{{0, 0}, {40, 40}}, Rect{{0, 0}, {1, 1}}, Color32::kWhite)});
  RgbaImage img = r.render(shapes, {80, 40}, 1);
  auto near = [](Px p, Px want) {
    for (int i = 0; i < 4; ++i) {
      if (std::abs(p[i] - want[i]) > 40) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(img.pixel(3, 3), {255, 0, 0, 255}));
  EXPECT_TRUE(near(img.pixel(36, 3), {0, 255, 0, 255}));
  EXPECT_TRUE(near(img.pixel(3, 36), {0, 0, 255, 255}));
  EXPECT_TRUE(near(img.pixel(36, 36), {255, 255, 255, 255}));
  // The triangle: red along its top edge, bluer towards its bottom corner, nothing beyond it.
  EXPECT_TRUE(near(img.pixel(50, 1), {255, 0, 0, 255}));
  Px low = img.pixel(42, 34);
  EXPECT_GT(low[2], low[0]);
  EXPECT_EQ(img.pixel(75, 30), kClear);
}

TEST(ImageWrite, EncodersAndFormatByExtension) {
  RgbaImage img(3, 2);
  for (std::size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = static_cast<std::uint8_t>(i * 10);
  for (int x = 0; x < 3; ++x) img.pixels[static_cast<std::size_t>(x) * 4 + 3] = 255;

  // PNG and WebP are lossless: read back exactly.
  auto png = encode_image(img, ImageFormat::Png);
  struct Reader {
    const std::vector<std::uint8_t>* data;
    std::size_t pos = 0;
  } reader{&png};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int n) {
        auto* r = static_cast<Reader*>(closure);
        if (r->pos + n > r->data->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->data->data() + r->pos, n);
        r->pos += n;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  RgbaImage back =
      rgba_from_argb32(cairo_image_surface_get_data(s), 3, 2, cairo_image_surface_get_stride(s));
  cairo_surface_destroy(s);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(back.pixel(x, 0), img.pixel(x, 0));

  auto webp = encode_image(img, ImageFormat::WebP);
  int w = 0, h = 0;
  std::uint8_t* decoded = WebPDecodeRGBA(webp.data(), webp.size(), &w, &h);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + w * h * 4), img.pixels);
  WebPFree(decoded);

  auto jpeg = encode_image(img, ImageFormat::Jpeg);
  ASSERT_GT(jpeg.size(), 3u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  auto tiff = encode_image(img, ImageFormat::Tiff);
  ASSERT_GT(tiff.size(), 3 * 2 * 4u);
  EXPECT_TRUE(tiff[0] == tiff[1] && (tiff[0] == 'I' || tiff[0] == 'M'));

  struct Case {
    const char* path;
    std::optional<ImageFormat> format;
  };
  const Case cases[] = {{"a/shot.png", ImageFormat::Png}, {"shot.JPG", ImageFormat::Jpeg},
                        {"s.jpeg", ImageFormat::Jpeg},    {"s.webp", ImageFormat::WebP},
                        {"s.tif", ImageFormat::Tiff},     {"s.TIFF", ImageFormat::Tiff},
                        {"s.svg", std::nullopt},          {"s.SVG", std::nullopt},
                        {"dir/.png", std::nullopt},       {"dir.png/shot", std::nullopt},
                        {"noextension", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(image_format_from_path(c.path), c.format) << c.path;
}

TEST(ImageWrite, SaveWritesTheFileOrSaysWhy) {
  test::TempHome home;
  RgbaImage img(2, 2);
  std::fill(img.pixels.begin(), img.pixels.end(), 200);
  const std::string ok = (home.home() / "shot.png").string();
  EXPECT_EQ(save_image(ok, img), std::nullopt);
  std::ifstream in(ok, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, encode_image(img, ImageFormat::Png));

  for (std::string bad : {(home.home() / "shot.SVG").string(), (home.home() / ".png").string(),
                          (home.home() / "missing" / "shot.png").string()}) {
    auto err = save_image(bad, img);
    ASSERT_TRUE(err.has_value()) << bad;
    EXPECT_FALSE(err->empty());
    EXPECT_FALSE(std::filesystem::exists(bad));
  }
  EXPECT_TRUE(save_image(ok, RgbaImage{}).has_value());
}

}  // namespace
}  // namespace quill::gui
