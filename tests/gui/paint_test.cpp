/*
 * Checks colour arithmetic, the splitting of lines into dashes, and the way from painter calls to
 * drained shapes, without rasterising anything. Painters add shapes to a shared set of layers;
 * draining hands them back in paint order with their clip rectangles and leaves the layers empty.
 * The assertions read that drained list. Expected values are mostly exact, so a change in
 * rounding, clipping or ordering shows up here first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gui/color.h"
#include "gui/layers.h"
#include "gui/painter.h"
#include "gui/shape.h"

namespace quill::gui {
namespace {

TEST(Color32, PremultipliesInLinearLightAndBack) {
  struct Case {
    std::array<std::uint8_t, 4> straight;
    Color32 premultiplied;
  };
  const Case cases[] = {
      {{255, 255, 255, 128}, {188, 188, 188, 128}},
      {{255, 0, 0, 64}, {137, 0, 0, 64}},
      {{10, 20, 30, 255}, {10, 20, 30, 255}},
      {{200, 100, 50, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto [r, g, b, a] = c.straight;
    EXPECT_EQ(Color32::from_rgba_unmultiplied(r, g, b, a), c.premultiplied);
    // Alpha 0 stores every channel as 0, so the straight colour cannot be recovered and only the
    // forward direction is checked.
    if (a > 0) {
      EXPECT_EQ(c.premultiplied.to_srgba_unmultiplied(), c.straight);
    }
  }
  // Every opaque value survives the trip through linear light.
  for (int v = 0; v < 256; ++v) {
    auto c = static_cast<std::uint8_t>(v);
    EXPECT_EQ(gamma_u8_from_linear(linear_from_gamma_u8(c)), c);
  }
}

TEST(Color32, GammaMultiplyRoundsHalfUpAndClamps) {
  // 255 × 0.5 = 127.5 goes up to 128 and 3 × 0.5 = 1.5 up to 2; alpha is scaled together with the
  // colour channels.
  EXPECT_EQ((Color32{255, 100, 3, 255}).gamma_multiply(0.5f), (Color32{128, 50, 2, 128}));
  EXPECT_EQ((Color32{200, 200, 200, 200}).gamma_multiply(2.0f), (Color32{255, 255, 255, 255}));
  EXPECT_EQ((Color32{200, 200, 200, 200}).gamma_multiply(-1.0f), Color32::kTransparent);
}

// Returns 0 for a shape that is neither a segment nor a path, so a dash of the wrong kind fails
// the length checks.
float polyline_length(const Shape& s) {
  std::vector<Pos2> pts;
  if (auto* seg = s.as<LineSegmentShape>()) pts = {seg->points[0], seg->points[1]};
  if (auto* p = s.as<PathShape>()) pts = p->points;
  float len = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) len += distance(pts[i - 1], pts[i]);
  return len;
}

TEST(DashedLine, DashesAreMeasuredAlongThePolyline) {
  const Stroke s(1, Color32::kWhite);
  // An L of 10 + 10: dashes of 4 with gaps of 3 start at 0, 7 and 14; the second straddles the
  // corner and goes on along the second leg; the last one is cut short by the end.
  auto dashes = Shape::dashed_line({{0, 0}, {10, 0}, {10, 10}}, s, 4, 3);
  // The third dash runs from 14 to 18; a fourth would start at 21, past the total length of 20.
  ASSERT_EQ(dashes.size(), 3u);
  EXPECT_FLOAT_EQ(polyline_length(dashes[0]), 4);
  EXPECT_FLOAT_EQ(polyline_length(dashes[1]), 4);
  EXPECT_FLOAT_EQ(polyline_length(dashes[2]), 4);
  const auto* corner = dashes[1].as<PathShape>();
  ASSERT_NE(corner, nullptr);
  ASSERT_EQ(corner->points.size(), 3u);
  EXPECT_EQ(corner->points[0], (Pos2{7, 0}));
  EXPECT_EQ(corner->points[1], (Pos2{10, 0}));
  EXPECT_EQ(corner->points[2], (Pos2{10, 1}));
  const auto* last = dashes[2].as<LineSegmentShape>();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->points[0], (Pos2{10, 4}));
  EXPECT_EQ(last->points[1], (Pos2{10, 8}));
  // Degenerate patterns.
  EXPECT_TRUE(Shape::dashed_line({{0, 0}, {10, 0}}, s, 0, 3).empty());
  EXPECT_EQ(Shape::dashed_line({{0, 0}, {10, 0}}, s, 4, 0).size(), 1u);
  EXPECT_TRUE(Shape::dashed_line({{0, 0}}, s, 4, 3).empty());
}

TEST(Painter, ClipOpacityAndReplacement) {
  GraphicLayers layers;
  Painter p(layers, nullptr, LayerId{}, Rect{{0, 0}, {100, 100}});
  Painter faded = p.with_clip_rect(Rect{{50, -10}, {200, 60}});
  faded.multiply_opacity(0.5f);
  faded.circle_filled({60, 10}, 5, Color32::kWhite);
  ShapeIdx idx = p.rect_filled(Rect{{0, 0}, {10, 10}}, {}, Color32::kRed);
  // The circle takes over the rectangle's slot, so it keeps that place in the paint order and no
  // fourth shape appears.
  p.set(idx, Shape::circle_filled({1, 1}, 1, Color32::kBlue));
  Painter hidden = p;
  hidden.set_opacity(0);
  hidden.circle_filled({1, 1}, 1, Color32::kBlue);

  auto shapes = layers.drain();
  ASSERT_EQ(shapes.size(), 3u);
  // The requested clip is cut by the parent's: x 50 to 200 becomes 50 to 100, y -10 to 60 becomes
  // 0 to 60.
  EXPECT_EQ(shapes[0].clip_rect, (Rect{{50, 0}, {100, 60}}));
  EXPECT_EQ(shapes[0].shape.as<CircleShape>()->fill, (Color32{128, 128, 128, 128}));
  EXPECT_EQ(shapes[1].shape.as<CircleShape>()->fill, Color32::kBlue);
  // At opacity 0 the painter still adds an entry, but an empty one.
  EXPECT_NE(shapes[2].shape.as<EmptyShape>(), nullptr);
}

TEST(GraphicLayers, DrainPaintsByOrderThenGivenLayerOrder) {
  GraphicLayers layers;
  auto mark = [&](LayerId id, float tag) {
    layers.list(id).add(Rect::everything(), Shape::circle_filled({tag, 0}, 1, Color32::kWhite));
  };
  const LayerId tip{Order::Tooltip, 1}, fg{Order::Foreground, 2}, a{Order::Middle, 3},
      b{Order::Middle, 4};
  mark(tip, 1);
  mark(a, 2);
  mark(fg, 3);
  mark(b, 4);
  mark(LayerId::background(), 5);
  mark(a, 6);
  // Layers named in the argument come first within their own order: b (4) goes before a (2, then
  // 6), though a was marked earlier. Background, foreground and tooltip stay where their order
  // puts them.
  auto shapes = layers.drain({b});
  std::vector<float> tags;
  for (const auto& s : shapes) tags.push_back(s.shape.as<CircleShape>()->center.x);
  EXPECT_EQ(tags, (std::vector<float>{5, 4, 2, 6, 3, 1}));
  EXPECT_TRUE(layers.drain().empty());
}

}  // namespace
}  // namespace quill::gui
