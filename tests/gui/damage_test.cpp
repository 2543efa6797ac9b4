#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gui/damage.h"
#include "gui/damage_renderer.h"
#include "gui/fonts.h"
#include "gui/render.h"
#include "gui/shape_compare.h"

namespace quill::gui {
namespace {

// A canvas painted frame after frame by the damage renderer, beside a whole repaint of each frame.
class Canvas {
 public:
  Canvas(Vec2 size, float ppp)
      : ppp_(ppp),
        w_(static_cast<int>(size.x * ppp)),
        h_(static_cast<int>(size.y * ppp)),
        stride_(w_ * 4),
        pixels_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(h_)),
        whole_(pixels_.size()) {
    renderer_.set_texture(7, checkerboard());
  }

  // Paints the frame both ways; the pictures must agree byte for byte.
  PaintedArea paint(const std::vector<ClippedShape>& shapes, Color32 clear = Color32::kBlack) {
    PaintedArea painted = damage_.paint(shapes, ppp_, pixels_.data(), w_, h_, stride_, clear);
    renderer_.paint(shapes, ppp_, whole_.data(), w_, h_, stride_, clear);
    return painted;
  }
  // The first differing pixel, or an empty string.
  std::string difference() const {
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const std::size_t i =
            static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * 4;
        if (std::memcmp(&pixels_[i], &whole_[i], 4) != 0) {
          auto hex = [](const std::uint8_t* p) {
            char b[16];
            std::snprintf(b, sizeof b, "%02x%02x%02x%02x", p[3], p[2], p[1], p[0]);
            return std::string(b);
          };
          return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                 hex(&pixels_[i]) + ", not " + hex(&whole_[i]);
        }
      }
    }
    return {};
  }
  std::int64_t area() const { return static_cast<std::int64_t>(w_) * h_; }
  DamageRenderer& damage() { return damage_; }
  const Renderer& renderer() const { return renderer_; }

 private:
  static RgbaImage checkerboard() {
    RgbaImage img(8, 8);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        auto* p = &img.pixels[static_cast<std::size_t>(y * 8 + x) * 4];
        const bool dark = (x + y) % 2 != 0;
        p[0] = dark ? 20 : 230, p[1] = 120, p[2] = dark ? 200 : 40, p[3] = x < 4 ? 255 : 128;
      }
    }
    return img;
  }

  Renderer renderer_;
  DamageRenderer damage_{renderer_};
  float ppp_;
  int w_, h_, stride_;
  std::vector<std::uint8_t> pixels_, whole_;
};

ClippedShape unclipped(Shape s) {
  return {Rect::everything(), std::move(s)};
}

// A frame of a small window: title band, a dial of a wobbling polyline and a progress disc, a
// time label, a clipped list and a tooltip painted last.
struct Scene {
  float angle = 0;
  std::string time = "25:00";
  bool tooltip = false;
  float scroll = 0;
  bool knob_on_top = false;
  bool italic_note = false;
};

std::vector<ClippedShape> frame_of(const Scene& s, Fonts& fonts) {
  std::vector<ClippedShape> out;
  out.push_back(unclipped(Shape::rect_filled({{0, 0}, {200, 30}}, {}, Color32{40, 40, 60, 255})));
  out.push_back(unclipped(Shape::rect_stroke({{150, 6}, {190, 24}}, CornerRadius::same(0),
                                             Stroke(3, Color32::kWhite), StrokeKind::Outside)));
  std::vector<Pos2> ring;
  for (int i = 0; i <= 80; ++i) {
    const float a = static_cast<float>(i) / 80 * 6.2832f;
    const float r = 40 + 1.5f * std::sin(7 * a);
    ring.push_back({100 + r * std::cos(a), 90 + r * std::sin(a)});
  }
  out.push_back(unclipped(Shape::line(ring, PathStroke(2.5f, Color32{200, 180, 90, 255}))));
  const Pos2 knob{100 + 40 * std::cos(s.angle), 90 + 40 * std::sin(s.angle)};
  ClippedShape knob_shape =
      unclipped(Shape::circle(knob, 6, Color32{230, 90, 70, 255}, Stroke(1.5f, Color32::kWhite)));
  ClippedShape hand =
      unclipped(Shape::line_segment({100, 90}, knob, Stroke(4, Color32{90, 200, 120, 200})));
  if (s.knob_on_top) {
    out.push_back(hand);
    out.push_back(knob_shape);
  } else {
    out.push_back(knob_shape);
    out.push_back(hand);
  }
  auto time = fonts.layout_no_wrap(s.time, FontId::proportional(26), Color32::kWhite);
  out.push_back(unclipped(Shape::galley({100 - time->size().x / 2, 75}, time, Color32::kWhite)));
  TextFormat note_format =
      TextFormat::simple(FontId::proportional(13), Color32{250, 220, 120, 255});
  note_format.italics = s.italic_note;
  LayoutJob note;
  note.append("Write the outline", 0, note_format);
  TextShape rotated{{20, 140}, fonts.layout_job(note), Color32::kWhite, {}, 0.8f, {}, -0.3f};
  out.push_back(unclipped(rotated));
  // A list clipped to its area, scrolled.
  const Rect list_clip{{10, 140}, {190, 190}};
  for (int i = 0; i < 6; ++i) {
    const float y = 142 + 14 * static_cast<float>(i) - s.scroll;
    out.push_back({list_clip, Shape::rect_filled({{12, y}, {188, y + 12}}, CornerRadius::same(4),
                                                 Color32{60, 60, 90, 200})});
    auto row =
        fonts.layout_no_wrap("row " + std::to_string(i), FontId::proportional(10), Color32::kWhite);
    out.push_back({list_clip, Shape::galley({16, y}, row, Color32::kWhite)});
  }
  Mesh gradient;
  gradient.colored_vertex({150, 130}, Color32{255, 0, 0, 255});
  gradient.colored_vertex({195, 130}, Color32{0, 0, 255, 128});
  gradient.colored_vertex({172, 160}, Color32{0, 255, 0, 255});
  gradient.add_triangle(0, 1, 2);
  out.push_back(unclipped(Shape::mesh(gradient)));
  out.push_back(unclipped(
      Shape::image(7, {{8, 40}, {40 + s.scroll, 72}}, {{0, 0}, {1, 1}}, Color32::kWhite)));
  if (s.tooltip) {
    out.push_back(unclipped(Shape::rect({{110, 100}, {190, 125}}, CornerRadius::same(5),
                                        Color32{20, 20, 20, 230}, Stroke(1, Color32::kGray))));
    auto tip = fonts.layout_no_wrap("Skip round", FontId::proportional(12), Color32::kWhite);
    out.push_back(unclipped(Shape::galley({116, 105}, tip, Color32::kWhite)));
  }
  return out;
}

TEST(DamageRenderer, MatchesAWholeRepaintFrameByFrame) {
  Fonts fonts;
  // Each step changes the scene a little, as frames of a window do.
  std::vector<Scene> steps;
  Scene s;
  steps.push_back(s);
  s.angle = 0.1f;
  steps.push_back(s);  // the knob and hand move
  s.time = "24:59";
  steps.push_back(s);  // the text changes
  for (float a : {0.2f, 0.3f, 0.4f}) {
    s.angle = a;
    steps.push_back(s);  // the same shapes change frame after frame, over a still start
  }
  s.tooltip = true;
  steps.push_back(s);  // shapes appear at the end
  s.scroll = 5;
  steps.push_back(s);  // clipped shapes move, a picture grows
  s.knob_on_top = true;
  steps.push_back(s);  // two overlapping shapes swap order
  s.italic_note = true;
  steps.push_back(s);  // rotated text slants
  s.tooltip = false;
  s.angle = 2.5f;
  steps.push_back(s);  // shapes disappear, the knob jumps
  steps.push_back(s);  // nothing changes
  for (float ppp : {1.0f, 2.0f, 1.5f}) {
    // The scene fills the top left quarter: a canvas of many tiles, as a window has.
    Canvas canvas({400, 400}, ppp);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const PaintedArea painted = canvas.paint(frame_of(steps[i], fonts));
      ASSERT_EQ(canvas.difference(), "") << "step " << i << " at " << ppp << "x";
      if (i == 0) {
        EXPECT_TRUE(painted.whole);
      }
      if (i == 1 || i == 2) {
        EXPECT_FALSE(painted.whole) << "a small change repaints a little, step " << i;
        std::int64_t area = 0;
        for (const PixelRect& r : painted.rects) area += r.area();
        EXPECT_LT(area, canvas.area() / 4) << "step " << i;
      }
    }
    EXPECT_TRUE(canvas.paint(frame_of(steps.back(), fonts)).is_empty())
        << "an unchanged frame paints nothing";
  }
}

// Shapes that Cairo draws whole, repainted in part of the window: a translucent text, and a
// sharp triangle whose fill comes from its coverage but whose outline (a turn too sharp for the
// exact stroke) is Cairo's. Only their damaged pixels may change, or they would be drawn twice
// over pixels that already hold them.
TEST(DamageRenderer, ShapesCairoDrawsChangeOnlyTheDamagedPixels) {
  Fonts fonts;
  const auto label = fonts.layout_no_wrap("Long round ahead", FontId::proportional(14),
                                          Color32::from_rgba_premultiplied(0, 0, 90, 160));
  const std::vector<Pos2> sliver = {{8, 20}, {190, 26}, {8, 32}};
  for (float ppp : {1.0f, 2.0f}) {
    Canvas canvas({200, 80}, ppp);
    for (float x : {10.0f, 14.0f, 150.0f, 152.0f}) {
      // A small dot moves over the shapes' left or right end, damaging a few tiles of them.
      const std::vector<ClippedShape> frame = {
          unclipped(Shape::polygon(sliver, Color32::from_rgba_premultiplied(90, 40, 0, 180),
                                   PathStroke(2, Color32::from_rgba_premultiplied(0, 60, 0, 200)))),
          unclipped(Shape::galley({20, 50}, label, Color32::kWhite)),
          unclipped(Shape::circle_filled({x, 40}, 3, Color32::kRed)),
      };
      canvas.paint(frame);
      ASSERT_EQ(canvas.difference(), "") << "dot at " << x << ", " << ppp << "x";
    }
  }
}

TEST(DamageRenderer, RandomEditsOfAShapeListMatchAWholeRepaint) {
  std::mt19937 rng(1234);
  auto uni = [&rng](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  auto random_shape = [&]() -> ClippedShape {
    const Color32 c{static_cast<std::uint8_t>(rng() % 200), static_cast<std::uint8_t>(rng() % 200),
                    static_cast<std::uint8_t>(rng() % 200), 200};
    const Pos2 p{uni(-10, 130), uni(-10, 130)};
    const Rect clip = rng() % 3 == 0 ? Rect{{uni(0, 60), uni(0, 60)}, {uni(60, 120), uni(60, 120)}}
                                     : Rect::everything();
    switch (rng() % 5) {
      case 0:
        return {clip, Shape::circle(p, uni(1, 20), c, Stroke(uni(0, 4), Color32::kWhite))};
      case 1:
        return {clip,
                Shape::rect({p, p + Vec2{uni(0, 40), uni(0, 40)}},
                            CornerRadius::same(static_cast<std::uint8_t>(rng() % 8)), c,
                            Stroke(uni(0, 5), Color32::kGray), static_cast<StrokeKind>(rng() % 3))};
      case 2:
        return {clip, Shape::line({p, p + Vec2{uni(-30, 30), uni(-30, 30)},
                                   p + Vec2{uni(-30, 30), uni(-30, 30)}},
                                  PathStroke(uni(0.5f, 6), c))};
      case 3:
        return {clip, Shape::line_segment(p, p + Vec2{uni(-40, 40), uni(-40, 40)},
                                          Stroke(uni(0.5f, 8), c))};
      default:
        return {clip, CubicBezierShape{{p, p + Vec2{20, -30}, p + Vec2{40, 30}, p + Vec2{60, 0}},
                                       false,
                                       Color32::kTransparent,
                                       PathStroke(uni(1, 5), c)}};
    }
  };
  for (float ppp : {1.0f, 2.0f}) {
    Canvas canvas({120, 120}, ppp);
    std::vector<ClippedShape> shapes;
    for (int i = 0; i < 30; ++i) shapes.push_back(random_shape());
    for (int frame = 0; frame < 60; ++frame) {
      // Replace, insert or remove one or two shapes anywhere in the paint order.
      for (int edit = 0, n = 1 + static_cast<int>(rng() % 2); edit < n; ++edit) {
        const std::size_t at = rng() % shapes.size();
        switch (rng() % 4) {
          case 0:
            shapes.insert(shapes.begin() + static_cast<std::ptrdiff_t>(at), random_shape());
            break;
          case 1:
            if (shapes.size() > 5) shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          default:
            shapes[at] = random_shape();
        }
      }
      canvas.paint(shapes);
      ASSERT_EQ(canvas.difference(), "") << "frame " << frame << " at " << ppp << "x";
    }
  }
}

// Hand-drawn rings over a line that moves every frame, on random backgrounds: the rings stay put,
// so after their second frame they are blended from kept masks, and must still match a fresh
// stroke byte for byte.
TEST(DamageRenderer, OutlinesBlendedFromKeptMasksMatchAFreshStroke) {
  std::mt19937 rng(77);
  auto uni = [&rng](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  auto byte = [&rng](int hi) { return static_cast<std::uint8_t>(rng() % (hi + 1)); };
  auto color = [&](std::uint8_t a) {  // premultiplied: no channel above alpha
    return Color32{byte(a), byte(a), byte(a), a};
  };
  auto ring = [&](Pos2 c, float r, float phase, int n, float turn) {
    std::vector<Pos2> pts;
    for (int i = 0; i <= n; ++i) {
      const float a = turn * static_cast<float>(i) / static_cast<float>(n);
      const float rr = r + 1.2f * std::sin(5 * a + phase) + 0.6f * std::sin(11 * a - phase);
      pts.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    return pts;
  };
  for (float ppp : {1.0f, 2.0f, 1.5f}) {
    for (Color32 clear : {Color32::kBlack, Color32::kTransparent}) {
      Canvas canvas({260, 260}, ppp);
      std::vector<ClippedShape> under;
      for (int i = 0; i < 12; ++i) {
        const Pos2 p{uni(0, 240), uni(0, 240)};
        under.push_back(unclipped(Shape::rect_filled({p, p + Vec2{uni(10, 120), uni(10, 120)}}, {},
                                                     color(rng() % 2 ? 255 : byte(255)))));
      }
      const Pos2 c{uni(125, 135), uni(125, 135)};
      std::vector<ClippedShape> rings = {
          unclipped(Shape::line(ring(c, 113, uni(0, 6), 120, 6.2832f),
                                PathStroke(uni(1, 2.5f), color(255)))),
          unclipped(Shape::line(ring(c, 103, uni(0, 6), 120, 6.2832f),
                                PathStroke(uni(0.5f, 1.5f), color(byte(254))))),
          unclipped(Shape::closed_line(ring(c, 92, uni(0, 6), 90, 6.2f),
                                       PathStroke(uni(1, 3), color(200)))),
          unclipped(Shape::circle_stroke(c, 80, Stroke(uni(1, 4), color(90)))),
          // Under a clip that does not reach it.
          {Rect{{c.x - 90, c.y - 90}, {c.x + 90.5f, c.y + 90.5f}},
           Shape::line(ring(c, 84, 3, 120, 6.2832f), PathStroke(1.5f, color(255)))},
          // Cut by its clip, and partly off the canvas: both are stroked afresh every time.
          {Rect{{0, 0}, {130, 260}},
           Shape::line(ring(c, 60, 1, 120, 6.2832f), PathStroke(2, color(255)))},
          unclipped(Shape::line(ring({250, 20}, 30, 2, 60, 6.2832f), PathStroke(3, color(255)))),
      };
      for (int frame = 0; frame < 8; ++frame) {
        std::vector<ClippedShape> shapes = under;
        // The moving band beneath the rings damages all of them every frame.
        const float progress = 0.2f + 0.1f * static_cast<float>(frame);
        shapes.push_back(unclipped(Shape::line(ring(c, 100, 0, 91, 6.2832f * progress),
                                               PathStroke(40, color(frame % 2 ? 255 : 180)))));
        if (frame == 5) {  // a ring changes colour only: its mask still serves
          rings[0].shape.as<PathShape>()->stroke.color = color(255);
          rings[1].shape.as<PathShape>()->stroke.color = color(160);
        }
        shapes.insert(shapes.end(), rings.begin(), rings.end());
        canvas.paint(shapes, clear);
        ASSERT_EQ(canvas.difference(), "")
            << "frame " << frame << " at " << ppp << "x, clear alpha " << int{clear.a};
      }
      const CoverageCacheStats stats = canvas.renderer().coverage_stats();
      EXPECT_EQ(stats.painted, 5u) << "the five uncut rings come from masks";
      EXPECT_EQ(stats.masks, 5u);
      EXPECT_EQ(stats.entries, 5u) << "the moving band, new every frame, is not kept";
      EXPECT_LT(stats.bytes, std::size_t{1} << 20);
    }
  }
}

TEST(DamageRenderer, RepaintsWholeWhenTheCanvasOrItsContentChange) {
  Fonts fonts;
  Canvas canvas({200, 200}, 1);
  const auto shapes = frame_of(Scene{}, fonts);
  EXPECT_TRUE(canvas.paint(shapes).whole);
  EXPECT_TRUE(canvas.paint(shapes).is_empty());
  EXPECT_TRUE(canvas.paint(shapes, Color32::kWhite).whole) << "a new clear colour";
  canvas.damage().invalidate();
  EXPECT_TRUE(canvas.paint(shapes, Color32::kWhite).whole) << "invalidated";
  EXPECT_EQ(canvas.difference(), "");
}

TEST(ShapeCompare, ValuesDecideAndCodeNeverMatches) {
  Fonts fonts;
  auto one = fonts.layout_no_wrap("12:00", FontId::proportional(20), Color32::kWhite);
  // The same text laid out apart from the cache: another galley with the same content.
  auto copy = std::make_shared<const Galley>(*one);
  const Shape text_a = Shape::galley({1, 2}, one, Color32::kWhite);
  const Shape text_b = Shape::galley({1, 2}, copy, Color32::kWhite);
  EXPECT_TRUE(same_shape(text_a, text_b));
  EXPECT_FALSE(same_shape(text_a, Shape::galley({1, 3}, one, Color32::kWhite)));
  const Shape line = Shape::line({{0, 0}, {5, 5}}, PathStroke(2, Color32::kRed));
  EXPECT_TRUE(same_shape(line, Shape::line({{0, 0}, {5, 5}}, PathStroke(2, Color32::kRed))));
  EXPECT_FALSE(same_shape(line, Shape::line({{0, 0}, {5, 6}}, PathStroke(2, Color32::kRed))));
  auto red = [](const Rect&, Pos2) { return Color32::kRed; };
  const Shape per_point = Shape::line({{0, 0}, {5, 5}}, PathStroke(2, red));
  EXPECT_FALSE(same_shape(per_point, per_point)) << "a colour computed by code";
  EXPECT_FALSE(same_shape(Shape::circle_filled({0, 0}, 3, Color32::kRed),
                          Shape::rect_filled({{0, 0}, {3, 3}}, {}, Color32::kRed)));
}

// Every pixel a text draws lies within its reach, and the reach follows the glyphs' outlines:
// a big digit's is not its whole row and half an em around it.
TEST(TextReach, HoldsEveryPixelTheTextDrawsAndLittleMore) {
  Fonts fonts;
  struct Case {
    const char* name;
    const char* text;
    float size;
    bool italics = false, underline = false, strikethrough = false, background = false;
    bool shape_underline = false;
    float angle = 0;
  };
  const Case cases[] = {
      {"digit", "2", 54},
      {"time", "24:59", 54},
      {"italic", "fjord Wy", 30, true},
      {"lines and background", "gap", 20, false, true, true, true},
      {"underlined shape", "jolly", 18, false, false, false, false, true},
      {"emoji and a block", "a\U0001F600\u2588", 24},
      {"turned", "Turn", 22, true, false, false, false, false, -0.7f},
  };
  for (const float ppp : {0.5f, 1.0f, 1.5f, 2.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ppp) + "x");
      TextFormat format = TextFormat::simple(FontId::proportional(c.size), Color32::kWhite);
      format.italics = c.italics;
      if (c.underline) format.underline = Stroke(2, Color32::kRed);
      if (c.strikethrough) format.strikethrough = Stroke(1.5f, Color32::kGreen);
      if (c.background) format.background = Color32{40, 60, 200, 255};
      LayoutJob job;
      job.append(c.text, 0, format);
      TextShape text;
      text.pos = {40.3f, 30.7f};
      text.galley = fonts.layout_job(job);
      text.fallback_color = Color32::kWhite;
      if (c.shape_underline) text.underline = Stroke(1.5f, Color32::kWhite);
      text.angle = c.angle;
      const ClippedShape shape = unclipped(Shape(text));
      const Vec2 size{240, 140};
      Renderer renderer;
      const RgbaImage img = renderer.render({shape}, size, ppp, Color32::kTransparent);
      const PixelRect reach = reach_pixels(shape, ppp, img.width, img.height);
      int drawn = 0;
      for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
          if (img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4 + 3] == 0) continue;
          ++drawn;
          ASSERT_TRUE(x >= reach.x0 && x < reach.x1 && y >= reach.y0 && y < reach.y1)
              << "pixel (" << x << ", " << y << ") outside the reach";
        }
      }
      EXPECT_GT(drawn, 0);
      if (c.size == 54 && c.angle == 0) {
        // The digits' outlines are about 0.7 em high; the row alone is 1.2 em.
        EXPECT_LT(reach.y1 - reach.y0, static_cast<int>(c.size * ppp)) << c.text;
      }
    }
  }
}

TEST(TileSet, MarksTheTilesTouchedAndShowsThemAsRowRuns) {
  constexpr int kTile = TileSet::kTileSize;
  TileSet tiles(3 * kTile + 10, 2 * kTile);  // a narrow last column
  tiles.add({kTile - 1, 5, kTile + 1, 6});   // straddles the first two columns
  tiles.add({3 * kTile + 2, kTile, 3 * kTile + 4, kTile + 1});
  tiles.add({-50, -50, 0, 0});  // off the canvas
  EXPECT_EQ(tiles.rects(), (std::vector<PixelRect>{{0, 0, 2 * kTile, kTile},
                                                   {3 * kTile, kTile, 3 * kTile + 10, 2 * kTile}}));
  EXPECT_EQ(tiles.area(), 2 * kTile * kTile + 10 * kTile);
  // A long outline marks the tiles it passes through, not its whole box.
  TileSet along(4 * kTile, 4 * kTile);
  std::vector<Pos2> diagonal;
  for (int i = 0; i <= 16; ++i) diagonal.push_back(Pos2::splat(static_cast<float>(i * kTile) / 4));
  along.add_shape(unclipped(Shape::line(diagonal, PathStroke(1, Color32::kWhite))), 1);
  EXPECT_LE(along.area(), 10 * kTile * kTile) << "the diagonal and its neighbours, not all 16";
  EXPECT_TRUE(along.contains(0, 0) && along.contains(3, 3));
  EXPECT_FALSE(along.contains(3, 0) || along.contains(0, 3));
}

}  // namespace
}  // namespace quill::gui
