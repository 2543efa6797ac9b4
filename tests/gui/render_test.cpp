/*
 * Rasterises shapes into RGBA images and probes single pixels, then encodes images and reads them
 * back. Most tests build shapes directly or collect them from a painter through its layers, render
 * them at one or two pixel scales, and compare pixels well away from antialiased edges. Rendered
 * images hold straight alpha while colours are premultiplied, so blending tests paint over an
 * opaque background, where the two forms agree. The last tests cover the encoders, the choice of
 * format by file extension, and saving to disk.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "gui/font_face.h"
#include "gui/image_write.h"
#include "gui/painter.h"
#include "gui/render.h"
#include "support/temp_home.h"

namespace quill::gui {
namespace {

using Px = std::array<std::uint8_t, 4>;
constexpr Px kClear{0, 0, 0, 0};
constexpr Px kOpaqueWhite{255, 255, 255, 255};

// Each call uses a new Renderer, so no texture or other renderer state carries over between
// images. A test that needs a registered texture has to keep its own Renderer.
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
    // Probes are given in points and scaled to pixels, so the same coordinates serve both scales:
    // (15, 15) reads pixel (30, 30) at scale 2.
    auto at = [&](float x, float y) {
      return img.pixel(static_cast<int>(x * ppp), static_cast<int>(y * ppp));
    };
    EXPECT_EQ(at(15, 15), (Px{255, 0, 0, 255})) << ppp;
    // x = 25 lies inside the rectangle (10 to 30) but beyond the clip's right edge at 20; (5, 5)
    // is the reverse, inside the clip and outside the rectangle.
    EXPECT_EQ(at(25, 15), kClear) << "clipped away at " << ppp;
    EXPECT_EQ(at(5, 5), kClear) << ppp;
  }
}

// Filled from its coverage, then outlined by Cairo where the exact stroke refuses the outline
// (the turn at the spike's tip is too sharp): filled once all the same.
TEST(Render, AFilledShapeWhoseOutlineCairoStrokesIsFilledOnce) {
  // The outline runs out to (90, 12) and straight back, which makes the sharp tip. The body below
  // it spans x 10 to 20, so the probe at (15, 40) is 5 points from either side and clear of the
  // 2-wide outline.
  const std::vector<Pos2> spike = {{10, 10}, {90, 12}, {20, 14}, {20, 60}, {10, 60}};
  const Color32 fill = Color32::from_rgba_premultiplied(0, 0, 100, 128);
  const PathStroke outline(2, Color32::kBlack);
  for (float ppp : {1.0f, 2.0f}) {
    const RgbaImage both =
        render(unclipped({Shape::polygon(spike, fill, outline)}), {100, 70}, ppp);
    const RgbaImage fill_only =
        render(unclipped({Shape::polygon(spike, fill, PathStroke())}), {100, 70}, ppp);
    auto at = [ppp](const RgbaImage& img, float x, float y) {
      return img.pixel(static_cast<int>(x * ppp), static_cast<int>(y * ppp));
    };
    // A second fill would raise the alpha from 128 to about 192, so equality with the fill-only
    // image proves a single pass.
    EXPECT_EQ(at(both, 15, 40), at(fill_only, 15, 40)) << ppp;
    // The image stores straight alpha: blue 100 at alpha 128 reads back as 100 × 255 / 128, about
    // 199.
    EXPECT_EQ(at(fill_only, 15, 40), (Px{0, 0, 199, 128})) << ppp;
    EXPECT_EQ(at(both, 10.2f, 40), (Px{0, 0, 0, 255})) << "the outline is there at " << ppp;
  }
}

TEST(Render, StrokeKindMovesTheEdge) {
  // A 20 × 20 square from x = 10 outlined 4 wide; row y = 20 crosses its left edge.
  struct Case {
    StrokeKind kind;
    // The inked columns are the first and last that the stroke covers, the clear ones their outer
    // neighbours. Middle covers x 8 to 12, so columns 8 and 11 are inked while 7 and 12 stay
    // clear.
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

TEST(Render, PaintOrderAndTranslucency) {
  RgbaImage img =
      render(unclipped({Shape::rect_filled(Rect{{0, 0}, {20, 20}}, {}, Color32::kBlack),
                        Shape::circle_filled({10, 10}, 6, Color32::kBlue),
                        // White faded to half: its stored value lands on black unchanged.
                        Shape::rect_filled(Rect{{0, 0}, {4, 4}}, {}, Color32{128, 128, 128, 128})}),
             {20, 20});
  EXPECT_EQ(img.pixel(10, 10), (Px{0, 0, 255, 255}));
  EXPECT_EQ(img.pixel(18, 18), (Px{0, 0, 0, 255}));
  // Outside the circle, half white lands on black: 128 + 0 × 127 / 255 = 128. Alpha stays 255
  // because the black below is opaque.
  Px grey = img.pixel(1, 1);
  EXPECT_NEAR(grey[0], 128, 1);
  EXPECT_EQ(grey[3], 255);
}

// A premultiplied colour over an opaque background: colour + background × (1 − alpha), in the
// stored 8-bit values.
Color32 over(Color32 c, Color32 bg) {
  // Half white over 40 gives 128 + 40 × 127 / 255 = 147.9, stored as 148. The sum stays within 255
  // as long as no channel of c exceeds its alpha, which premultiplied colours guarantee. The
  // result is always opaque, so bg must be opaque too.
  auto ch = [&](std::uint8_t fg, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(fg + b * (255.0 - c.a) / 255.0));
  };
  return Color32::from_rgb(ch(c.r, bg.r), ch(c.g, bg.g), ch(c.b, bg.b));
}

::testing::AssertionResult within_one(Px got, Color32 c) {
  const Px want{c.r, c.g, c.b, c.a};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(got[i] - want[i]) > 1) {
      return ::testing::AssertionFailure()
             << "got " << +got[0] << "," << +got[1] << "," << +got[2] << "," << +got[3] << " want "
             << +want[0] << "," << +want[1] << "," << +want[2] << "," << +want[3];
    }
  }
  return ::testing::AssertionSuccess();
}

// Fading white, and the sketch dial's band: the focus green faded to 0.16.
const Color32 kHalfWhite = Color32::kWhite.gamma_multiply(0.5f);
// Rounds to the premultiplied value (12, 28, 13, 41).
const Color32 kBand = Color32::from_rgb(0x4c, 0xaf, 0x50).gamma_multiply(0.16f);

// Runs each way of drawing with two translucent colours over three opaque backgrounds and expects
// the same blend from all of them. A drawing path that unpremultiplies, or blends in linear light,
// would differ from the rest and be named in the failure.
TEST(Render, TranslucentColoursBlendAsPremultipliedEverywhere) {
  struct Way {
    const char* name;
    std::function<Shape(Color32)> make;
    // A pixel that the shape covers completely, so edge antialiasing cannot dilute the expected
    // blend. Rendering is at scale 1, so points and pixels coincide.
    Pos2 probe;
  };
  const Way ways[] = {
      {"rect fill",
       [](Color32 c) {
         return Shape::rect_filled(Rect{{4, 4}, {16, 16}}, {}, c);
       },
       {10, 10}},
      {"rounded rect fill",
       [](Color32 c) {
         return Shape::rect_filled(Rect{{2, 2}, {18, 18}}, CornerRadius{4}, c);
       },
       {10, 10}},
      {"circle fill",
       [](Color32 c) {
         return Shape::circle_filled({10, 10}, 7, c);
       },
       {10, 10}},
      {"polygon fill",
       [](Color32 c) {
         return Shape::polygon({{2, 2}, {18, 2}, {18, 18}, {2, 18}}, c, {});
       },
       {10, 10}},
      {"cubic fill",
       [](Color32 c) {
         // At its middle the curve reaches furthest right, x = (2 + 3 × 18 + 3 × 18 + 2) / 8 = 14
         // at y = 10. The probe at x = 12 is therefore inside, although the control points go out
         // to 18.
         return Shape(CubicBezierShape{{Pos2{2, 2}, {18, 2}, {18, 18}, {2, 18}}, true, c, {}});
       },
       {12, 10}},
      {"rect stroke",
       [](Color32 c) {
         // Six wide and centred on the edge at x = 4, the stroke covers x 1 to 7, which contains
         // the probe.
         return Shape::rect_stroke(Rect{{4, 4}, {16, 16}}, {}, Stroke(6, c), StrokeKind::Middle);
       },
       {4, 10}},
      {"circle stroke",
       [](Color32 c) {
         // The ring covers radii 4 to 8, so on the left it spans x 2 to 6 and contains the probe.
         return Shape::circle_stroke({10, 10}, 6, Stroke(4, c));
       },
       {4, 10}},
      {"line segment",
       [](Color32 c) {
         return Shape::line_segment({0, 10}, {20, 10}, Stroke(8, c));
       },
       {10, 10}},
      {"per-point path stroke",
       [](Color32 c) {
         // The callback ignores the position and returns one colour, so the route that colours a
         // stroke point by point must give the same result as a plain stroke.
         return Shape::line({{0, 10}, {20, 10}},
                            PathStroke(8, [c](const Rect&, Pos2) { return c; }));
       },
       {10, 10}},
      {"vertex-coloured mesh",
       [](Color32 c) {
         Mesh m;
         for (Pos2 p : {Pos2{2, 2}, Pos2{18, 2}, Pos2{18, 18}, Pos2{2, 18}}) m.colored_vertex(p, c);
         // The two triangles share the diagonal from (2, 2) to (18, 18). The probe at (12, 8)
         // keeps off it, so the pixel belongs to one triangle alone.
         m.add_triangle(0, 1, 2);
         m.add_triangle(0, 2, 3);
         return Shape::mesh(std::move(m));
       },
       {12, 8}},
  };
  const Color32 backgrounds[] = {Color32::kBlack, Color32::from_rgb(245, 246, 249),
                                 Color32::from_rgb(40, 90, 160)};
  for (const Way& way : ways) {
    for (Color32 c : {kHalfWhite, kBand}) {
      for (Color32 bg : backgrounds) {
        RgbaImage img = render(
            unclipped({Shape::rect_filled(Rect{{0, 0}, {20, 20}}, {}, bg), way.make(c)}), {20, 20});
        EXPECT_TRUE(within_one(
            img.pixel(static_cast<int>(way.probe.x), static_cast<int>(way.probe.y)), over(c, bg)))
            << way.name << " colour " << +c.r << "," << +c.g << "," << +c.b << "," << +c.a
            << " over " << +bg.r << "," << +bg.g << "," << +bg.b;
      }
    }
  }
}

TEST(Render, TranslucentClearColourIsStoredAsPremultiplied) {
  // Nothing drawn: the frame holds the clear colour itself, its straight value divided by
  // alpha in the stored 8-bit space.
  for (Color32 c : {kHalfWhite, kBand, Color32::kTransparent}) {
    Renderer r;
    RgbaImage img = r.render({}, {4, 4}, 1, c);
    // Integer division with half the divisor added rounds to nearest: the band's red 12 at alpha
    // 41 gives (12 × 255 + 20) / 41 = 75. Alpha 0 is handled first to avoid dividing by zero, and
    // min caps the result at 255.
    auto un = [&](std::uint8_t v) {
      return c.a == 0 ? 0 : std::min(255, (v * 255 + c.a / 2) / c.a);
    };
    Color32 want{static_cast<std::uint8_t>(un(c.r)), static_cast<std::uint8_t>(un(c.g)),
                 static_cast<std::uint8_t>(un(c.b)), c.a};
    EXPECT_TRUE(within_one(img.pixel(2, 2), want)) << +c.r << "," << +c.a;
  }
}

TEST(Render, TranslucentTextBlendsAsPremultiplied) {
  auto fonts = std::make_shared<Fonts>();
  const Color32 page = Color32::from_rgb(40, 90, 160);
  // The brightest pixel inside a thick stem has full coverage.
  auto brightest = [](const RgbaImage& img) {
    Px best{0, 0, 0, 0};
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        Px p = img.pixel(x, y);
        if (p[0] + p[1] + p[2] > best[0] + best[1] + best[2]) best = p;
      }
    }
    return best;
  };
  struct Case {
    const char* name;
    Color32 color;
    float opacity;
  };
  // The two cases fade in different places, in the colour itself and in the shape's opacity, and
  // must land on the same blended pixel.
  const Case cases[] = {{"faded colour", kHalfWhite, 1.0f},
                        {"faded by opacity", Color32::kWhite, 0.5f}};
  for (const Case& c : cases) {
    GraphicLayers layers;
    Painter painter(layers, fonts, LayerId{});
    painter.rect_filled(Rect{{0, 0}, {100, 100}}, {}, page);
    painter.galley({10, 0}, painter.layout_no_wrap("I", FontId::proportional(80), c.color),
                   c.color);
    auto shapes = layers.drain();
    for (auto& s : shapes) {
      // Only the text fades; the page rectangle in the same list has to stay opaque for the
      // expected blend to hold.
      if (auto* t = s.shape.as<TextShape>()) t->opacity_factor = c.opacity;
    }
    EXPECT_TRUE(within_one(brightest(render(shapes, {100, 100})), over(kHalfWhite, page)))
        << c.name;
  }

  // A section's background (as a selection is drawn), its underline, the text's underline.
  GraphicLayers layers;
  Painter painter(layers, fonts, LayerId{});
  painter.rect_filled(Rect{{0, 0}, {100, 100}}, {}, page);
  LayoutJob job;
  TextFormat f = TextFormat::simple(FontId::proportional(40), Color32::kWhite);
  f.background = kBand;
  f.underline = Stroke(4, kHalfWhite);
  // Spaces leave no ink of their own, so the probed pixels show only the background and the
  // underlines.
  job.append("    ", 0, f);
  auto galley = painter.layout_job(job);
  painter.galley({0, 0}, galley, Color32::kWhite);
  auto shapes = layers.drain();
  // The text was painted last, so it is the back entry. The pointer refers into the vector and
  // must not be used after the push_back below, which may reallocate.
  auto* t = shapes.back().shape.as<TextShape>();
  ASSERT_NE(t, nullptr);
  t->underline = Stroke(4, kBand);
  t->pos = {0, 50};
  // A second text shape shares the galley but stays at the origin and has no underline of its own,
  // which separates the section's decorations from the text's.
  shapes.push_back(
      {Rect::everything(), Shape(TextShape{{0, 0}, galley, Color32::kWhite, {}, 1.0f, {}, 0})});
  RgbaImage img = render(shapes, {100, 100});
  const Rect row = galley->rows.at(0).rect;
  int mid_x = static_cast<int>(row.center().x);
  // The top galley: band background, half-white section underline at its bottom.
  EXPECT_TRUE(within_one(img.pixel(mid_x, static_cast<int>(row.center().y)), over(kBand, page)));
  // Two pixels above the row's bottom lies inside the 4-wide underline. The nested calls follow
  // paint order: page, then band background, then half-white underline.
  EXPECT_TRUE(within_one(img.pixel(mid_x, static_cast<int>(row.max.y) - 2),
                         over(kHalfWhite, over(kBand, page))));
  // The lower galley adds the text's own band underline over both.
  EXPECT_TRUE(within_one(img.pixel(mid_x, 50 + static_cast<int>(row.max.y) - 2),
                         over(kBand, over(kHalfWhite, over(kBand, page)))));
}

// A section that reads right to left inside Latin text: its background covers the cells where its
// letters show, from its leftmost to its rightmost, and nothing of its neighbours.
TEST(Render, BackgroundOfARightToLeftSectionCoversWhereItsLettersShow) {
  auto fonts = std::make_shared<Fonts>();
  GraphicLayers layers;
  Painter painter(layers, fonts, LayerId{});
  LayoutJob job;
  const TextFormat plain = TextFormat::simple(FontId::proportional(20), Color32::kWhite);
  TextFormat marked = plain;
  marked.background = Color32::kBlue;
  job.append("Hi ", 0, plain);
  job.append("سارة", 0, marked);
  job.append(" there", 0, plain);
  auto galley = painter.layout_job(job);
  painter.galley({0, 0}, galley, Color32::kWhite);
  const Row& row = galley->rows.at(0);
  // Takes the extent from the glyph positions, not from their order in the text, because the first
  // letter of a right-to-left run shows at its right end. The bounds start inverted so that the
  // first matching glyph sets both.
  float left = 1e9f, right = -1e9f;
  for (const Glyph& g : row.glyphs) {
    if (g.section_index != 1) continue;
    left = std::min(left, g.x);
    right = std::max(right, g.x + g.advance);
  }
  RgbaImage img = render(layers.drain(), {200, 40});
  // Near the top of the row the background shows without letter ink over it, which an exact match
  // with pure blue needs.
  const int y = static_cast<int>(row.rect.min.y) + 1;
  const Px blue{0, 0, 255, 255};
  // Probes stay a pixel or two away from the computed edges, since fractional glyph positions can
  // leave the edge pixels partly covered. The neighbouring sections have no background, so the
  // outer probes must be fully clear.
  EXPECT_EQ(img.pixel(static_cast<int>(std::ceil(left)) + 1, y), blue);
  EXPECT_EQ(img.pixel(static_cast<int>(right) - 2, y), blue);
  EXPECT_EQ(img.pixel(static_cast<int>(left) - 2, y), kClear);
  EXPECT_EQ(img.pixel(static_cast<int>(std::ceil(right)) + 2, y), kClear);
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
    // The galley's own rectangle is relative to its origin, so it is moved to the paint position
    // before ink is compared with it.
    const Rect box = galley->rect.translate(pos);
    int inked = 0, outside = 0, coloured = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        Px p = img.pixel(x, y);
        if (p[3] == 0) continue;
        ++inked;
        if (p[0] != p[2]) ++coloured;  // the emoji is not white
        // Converts the pixel's centre back to points; the check below then allows one point of
        // spill around the box.
        Pos2 pt{(x + 0.5f) / ppp, (y + 0.5f) / ppp};
        if (!box.expand(1).contains(pt)) ++outside;
      }
    }
    // Ink grows with area, so the minimum scales with the square of the pixel scale: 150 pixels at
    // scale 1, 600 at scale 2.
    EXPECT_GT(inked, 150 * ppp * ppp) << ppp;
    EXPECT_GT(coloured, 20 * ppp * ppp) << ppp;
    EXPECT_EQ(outside, 0) << ppp;
  }
}

// A face is parsed when a text first falls through to it: the first galley that needs the
// monospace face and the colour emoji draws them in that very frame, pixel for pixel as a set
// whose faces were all parsed before.
TEST(Render, AFaceParsedByTheFirstTextThatNeedsItDrawsAsOneParsedBefore) {
  auto fresh = std::make_shared<Fonts>();
  auto parsed = std::make_shared<Fonts>();
  // Asking is_font() gets these faces parsed ahead of drawing. Fetching a face alone does not, as
  // the checks on the fresh set show.
  for (const char* name : {kBuiltinLightFont, kBuiltinMonospaceFont, kBuiltinEmojiFont}) {
    ASSERT_TRUE(parsed->face(name)->is_font()) << name;
  }
  // This text needs only the light face, so the other two must still be unparsed afterwards.
  fresh->layout_no_wrap("Focus 25:00", FontId::proportional(20), Color32::kWhite);
  const auto mono = fresh->face(kBuiltinMonospaceFont);
  const auto emoji = fresh->face(kBuiltinEmojiFont);
  EXPECT_TRUE(fresh->face(kBuiltinLightFont)->is_parsed());
  EXPECT_FALSE(mono->is_parsed());
  EXPECT_FALSE(emoji->is_parsed());

  auto draw = [](const std::shared_ptr<Fonts>& fonts) {
    GraphicLayers layers;
    Painter painter(layers, fonts, LayerId{});
    auto galley = painter.layout_no_wrap("Goal \u2588 \U0001F600 done", FontId::proportional(20),
                                         Color32::kWhite);
    painter.galley({6, 4}, galley, Color32::kWhite);
    return std::pair{galley, layers.drain()};
  };
  const auto [first, first_shapes] = draw(fresh);
  const auto [before, before_shapes] = draw(parsed);
  // These handles were taken before drawing. That they now report parsed shows that laying out and
  // painting the text did it, before any rendering.
  EXPECT_TRUE(mono->is_parsed());
  EXPECT_TRUE(emoji->is_parsed());
  // Counting from 0, "Goal " takes 0 to 4, the block 5, a space 6 and the emoji 7.
  const Glyph& smiley = first->rows.at(0).glyphs.at(7);
  ASSERT_EQ(smiley.chr, U'\U0001F600');
  EXPECT_EQ(first->faces.at(static_cast<std::size_t>(smiley.face)), emoji);
  EXPECT_EQ(first->rect, before->rect);
  for (float ppp : {1.0f, 2.0f}) {
    const RgbaImage a = render(first_shapes, {220, 40}, ppp);
    const RgbaImage b = render(before_shapes, {220, 40}, ppp);
    // Compares all bytes without tolerance: when a face was parsed must not move or change a
    // single pixel.
    EXPECT_EQ(a.pixels, b.pixels) << ppp;
    int coloured = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) coloured += a.pixel(x, y)[0] != a.pixel(x, y)[2];
    }
    EXPECT_GT(coloured, 20 * ppp * ppp) << ppp;
  }
}

TEST(Render, MeshesTexturedAndVertexColoured) {
  // Textures are registered per Renderer, so this test keeps one instead of using the render
  // helper.
  Renderer r;
  RgbaImage tex(2, 2);
  // Rows run from the top: red and green, then blue and white. Stretched over 40 × 40 points each
  // texel spans 20, and the probes sit near the outer corners, where neighbouring texels mix in
  // least.
  const std::uint8_t texels[] = {255, 0, 0,   255, 0,   255, 0,   255,
                                 0,   0, 255, 255, 255, 255, 255, 255};
  std::memcpy(tex.pixels.data(), texels, sizeof texels);
  r.set_texture(7, tex);
  Mesh tri;
  tri.colored_vertex({40, 0}, Color32::kRed);
  tri.colored_vertex({80, 0}, Color32::kRed);
  tri.colored_vertex({40, 40}, Color32::kBlue);
  tri.add_triangle(0, 1, 2);
  // No texture 99 is set, and its image is drawn last over the first one. The corner colours below
  // hold only if it paints nothing.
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
  // At y = 34 of 40 the blue corner carries about 86% of the weight. The slanted side follows x +
  // y = 80, so (42, 34) is inside and (75, 30) outside.
  Px low = img.pixel(42, 34);
  EXPECT_GT(low[2], low[0]);
  EXPECT_EQ(img.pixel(75, 30), kClear);
}

TEST(ImageWrite, EncodersAndFormatByExtension) {
  RgbaImage img(3, 2);
  // The 24 bytes run from 0 to 230 without wrapping. Making only the top row opaque leaves a
  // translucent bottom row, with alphas 150, 190 and 230.
  for (std::size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = static_cast<std::uint8_t>(i * 10);
  for (int x = 0; x < 3; ++x) img.pixels[static_cast<std::size_t>(x) * 4 + 3] = 255;

  // PNG and WebP are lossless: read back exactly.
  auto png = encode_image(img, ImageFormat::Png);
  struct Reader {
    const std::vector<std::uint8_t>* data;
    std::size_t pos = 0;
  } reader{&png};
  // Cairo takes a plain function pointer, so the lambda captures nothing and gets its read
  // position through the closure. Running past the end returns an error instead of reading beyond
  // the buffer.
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
  // The pixels must be converted before the surface is destroyed, because the data belongs to it.
  RgbaImage back =
      rgba_from_argb32(cairo_image_surface_get_data(s), 3, 2, cairo_image_surface_get_stride(s));
  cairo_surface_destroy(s);
  // Only the opaque row is compared: Cairo keeps premultiplied 8-bit values, from which
  // translucent colours may not come back exactly.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(back.pixel(x, 0), img.pixel(x, 0));

  auto webp = encode_image(img, ImageFormat::WebP);
  int w = 0, h = 0;
  std::uint8_t* decoded = WebPDecodeRGBA(webp.data(), webp.size(), &w, &h);
  ASSERT_NE(decoded, nullptr);
  // Decoding gives straight RGBA, so here the translucent row must match as well. The buffer
  // belongs to the caller and is released with WebPFree.
  EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + w * h * 4), img.pixels);
  WebPFree(decoded);

  // JPEG is lossy, so only its start marker FF D8 is checked. For TIFF the check is the doubled
  // byte-order letter, II or MM, and a size above the 24 raw pixel bytes.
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
  // Letter case does not matter. A name that is only ".png" has no extension, and a dot in a
  // directory name does not count.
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
  // An empty optional means success; otherwise it holds the message.
  EXPECT_EQ(save_image(ok, img), std::nullopt);
  std::ifstream in(ok, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, encode_image(img, ImageFormat::Png));

  // An unsupported extension, a bare ".png" and a missing directory must each give a message and
  // leave no file behind.
  for (std::string bad : {(home.home() / "shot.SVG").string(), (home.home() / ".png").string(),
                          (home.home() / "missing" / "shot.png").string()}) {
    auto err = save_image(bad, img);
    ASSERT_TRUE(err.has_value()) << bad;
    EXPECT_FALSE(err->empty());
    EXPECT_FALSE(std::filesystem::exists(bad));
  }
  // The path has just worked, so the error can only come from the empty image.
  EXPECT_TRUE(save_image(ok, RgbaImage{}).has_value());
}

}  // namespace
}  // namespace quill::gui
