/*
 * Checks how a chart's bars and rules are painted in four theme styles, by reading back the
 * recorded shapes instead of rendering pixels. A test hands a rectangle or an emphasis flag to a
 * fixture helper, which paints through a fresh painter into the fixture's shared layers and drains
 * them into a list. The tests then look at positions in that list, so paint order matters as much
 * as geometry and colour. Hand-drawn edges are compared with a second call of wobbly_line, which
 * works only while equal seeds, ends and amplitudes give equal points.
 */
#include "ui/kit/chart_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/layers.h"
#include "ui/kit/colors.h"
#include "ui/kit/geometry.h"

namespace quill::ui {
namespace {

using gui::ClippedShape;
using gui::Color32;
using gui::Rect;

// Four clearly different colours, so that a painter reading the wrong theme field gives a wrong
// result: bars use focus and surface, plain rules surface and muted, and the emphasised Sketch
// rule text_dim. The other fields keep Theme's defaults.
Theme chart_theme(ThemeStyle style) {
  Theme t;
  t.name = "test";
  t.style = style;
  t.focus = {200, 80, 60, 255};
  t.surface = {250, 248, 240, 255};
  t.muted = {120, 120, 130, 255};
  t.text_dim = {90, 90, 100, 255};
  return t;
}

class ChartStyleTest : public ::testing::Test {
 protected:
  std::vector<ClippedShape> bar(ThemeStyle style, Rect r, bool highlighted = false,
                                std::uint32_t index = 3) {
    gui::Painter painter(layers_, nullptr, gui::LayerId::background());
    paint_style_bar(painter, r, highlighted, chart_theme(style), index);
    // Draining must also empty the layers; otherwise a second call in the same test would return
    // the first call's shapes too and break the size checks.
    return layers_.drain();
  }
  std::vector<ClippedShape> rule(ThemeStyle style, bool emphasised) {
    gui::Painter painter(layers_, nullptr, gui::LayerId::background());
    paint_style_line(painter, emphasised, chart_theme(style), 2, {0, 50}, {195, 50});
    return layers_.drain();
  }
  gui::GraphicLayers layers_;
};

TEST_F(ChartStyleTest, StandardBarRoundsOnlyItsTopCorners) {
  // The radius is the bar's height cut down to a whole number and held between 0 and 5, so 4.9
  // gives 4 and a negative height gives 0.
  EXPECT_EQ(standard_bar_radius(3.0f), 3);
  EXPECT_EQ(standard_bar_radius(0.5f), 0);
  EXPECT_EQ(standard_bar_radius(4.9f), 4);
  EXPECT_EQ(standard_bar_radius(80.0f), 5);
  EXPECT_EQ(standard_bar_radius(-2.0f), 0);

  auto shapes = bar(ThemeStyle::Standard, Rect::from_min_max({10, 97}, {30, 100}));
  ASSERT_EQ(shapes.size(), 1u);
  const auto* r = shapes[0].shape.as<gui::RectShape>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->corner_radius, (gui::CornerRadius{3, 3, 0, 0}));
  EXPECT_EQ(r->fill, mix_color(Color{250, 248, 240, 255}, Color{200, 80, 60, 255}, 0.55f));
  EXPECT_TRUE(r->stroke.is_empty());

  // Half a point high, so the radius truncates to 0 and the top is square. Highlighting replaces
  // the 0.55 blend with the undiluted focus colour.
  auto flat = bar(ThemeStyle::Standard, Rect::from_min_max({10, 99.5f}, {30, 100}), true);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_TRUE(flat[0].shape.as<gui::RectShape>()->corner_radius.is_zero());
  EXPECT_EQ(flat[0].shape.as<gui::RectShape>()->fill, Color32::from_rgb(200, 80, 60));
}

TEST_F(ChartStyleTest, EditorialBarHasAnInsideInkOutline) {
  auto shapes = bar(ThemeStyle::Editorial, Rect::from_min_max({10, 40}, {30, 100}));
  ASSERT_EQ(shapes.size(), 1u);
  const auto* r = shapes[0].shape.as<gui::RectShape>();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->corner_radius.is_zero());
  EXPECT_EQ(r->stroke, gui::Stroke(1.6f, EDITORIAL_INK));
  // Inside keeps the whole 1.6-wide line within the bar's rectangle, so the outline does not make
  // the bar larger.
  EXPECT_EQ(r->stroke_kind, gui::StrokeKind::Inside);
}

TEST_F(ChartStyleTest, PencilBarHatchesItsRightPartAndInksThreeEdgesTwice) {
  // w = 20, h = 10: q = left + 10.4, W = 9.6; o = 2.8 .. 18.8 while 19.6 > o: five hatches.
  Rect r = Rect::from_min_max({100, 90}, {120, 100});
  std::uint32_t i = 3;
  auto shapes = bar(ThemeStyle::PencilArt, r, false, i);
  // Index 0 is the fill, 1 to 5 the hatches and 6 to 11 the edge strokes. Hatch offsets step by 4,
  // and the next one, 22.8, lies past W + h = 19.6.
  ASSERT_EQ(shapes.size(), 1u + 5u + 6u);
  Color32 fill = mix_color(Color32::kWhite, Color32::from_rgb(200, 80, 60), 0.6f);
  EXPECT_EQ(shapes[0].shape.as<gui::RectShape>()->fill, fill);

  // The last hatch (o = 18.8) runs from (q + 8.8, bottom - 10) to (q + 9.6, bottom - 9.2).
  const auto* last = shapes[5].shape.as<gui::LineSegmentShape>();
  ASSERT_NE(last, nullptr);
  // Along a hatch, the distance from q plus the height above the bottom equals o. Here o exceeds
  // the bar's height, so the line starts on the top edge, 18.8 - 10 = 8.8 across, and stops at the
  // right edge, 18.8 - 9.6 = 9.2 up.
  EXPECT_NEAR(last->points[0].x, 110.4f + 8.8f, 1e-4f);
  EXPECT_NEAR(last->points[0].y, 90.0f, 1e-4f);
  EXPECT_NEAR(last->points[1].x, 120.0f, 1e-4f);
  EXPECT_NEAR(last->points[1].y, 100.0f - 9.2f, 1e-4f);
  EXPECT_EQ(last->stroke, gui::Stroke(0.9f, mix_color(fill, PENCIL_INK, 0.55f)));

  // Heavy pass seeds 8i .. 8i+2, light pass 8i+4 .. 8i+6: left, top (overhanging), right.
  const std::uint32_t seeds[6] = {8 * i, 8 * i + 1, 8 * i + 2, 8 * i + 4, 8 * i + 5, 8 * i + 6};
  // Ends are listed in drawing direction: up, across, down. The top runs 1.5 past both sides, and
  // the bottom edge gets no stroke.
  const std::pair<gui::Pos2, gui::Pos2> edges[3] = {
      {{100, 100}, {100, 90}}, {{98.5f, 90}, {121.5f, 90}}, {{120, 90}, {120, 100}}};
  for (int k = 0; k < 6; ++k) {
    const auto* path = shapes[6 + k].shape.as<gui::PathShape>();
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(path->closed);
    EXPECT_EQ(path->points, wobbly_line(seeds[k], edges[k % 3].first, edges[k % 3].second, 0.8f));
    EXPECT_EQ(path->stroke.width, k < 3 ? 1.7f : 0.9f);
    EXPECT_EQ(path->stroke.color, PENCIL_INK);
  }
}

TEST_F(ChartStyleTest, SketchBarIsFadedHatchedAndOutlinedOnce) {
  // w = 10, h = 20: hatches at o = 4.2, 10.2, 16.2, 22.2, 28.2 while 30 > o.
  Rect r = Rect::from_min_max({0, 80}, {10, 100});
  // Highlighting changes the strength of the fill and hatches and the width of the outline; the
  // number of shapes and the outline's points stay the same.
  for (bool highlighted : {false, true}) {
    auto shapes = bar(ThemeStyle::Sketch, r, highlighted, 2);
    ASSERT_EQ(shapes.size(), 1u + 5u + 1u);
    const auto* fill = shapes[0].shape.as<gui::RectShape>();
    EXPECT_EQ(fill->corner_radius, gui::CornerRadius::same(2));
    // (200, 80, 60, 255) x 0.12 -> 24, 10, 7, 31; x 0.3 -> 60, 24, 18, 77.
    EXPECT_EQ(fill->fill, highlighted ? Color32::from_rgba_premultiplied(60, 24, 18, 77)
                                      : Color32::from_rgba_premultiplied(24, 10, 7, 31));
    const auto* hatch = shapes[1].shape.as<gui::LineSegmentShape>();
    EXPECT_EQ(hatch->stroke.width, 1.0f);
    EXPECT_EQ(hatch->stroke.color,
              scale_color(Color32::from_rgb(200, 80, 60), highlighted ? 0.75f : 0.4f));
    const auto* outline = shapes[6].shape.as<gui::PathShape>();
    ASSERT_NE(outline, nullptr);
    // The outline is a single path made of three wobbly sides, seeded 8, 9 and 10 for index 2.
    // Their points are joined in full, with none dropped at the corners.
    std::vector<gui::Pos2> expected = wobbly_line(8, {0, 100}, {0, 80}, 1.1f);
    for (auto [seed, a, b] : {std::tuple{9u, gui::Pos2{0, 80}, gui::Pos2{10, 80}},
                              std::tuple{10u, gui::Pos2{10, 80}, gui::Pos2{10, 100}}}) {
      auto part = wobbly_line(seed, a, b, 1.1f);
      expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(outline->points, expected);
    EXPECT_EQ(outline->stroke.width, highlighted ? 2.4f : 1.6f);
  }
}

TEST_F(ChartStyleTest, NonFiniteBarPaintsNothing) {
  float inf = std::numeric_limits<float>::infinity();
  // A top at minus infinity makes the height infinite. Pencil hatches continue while their offset
  // is below W + h, a bound that would never be reached here.
  EXPECT_TRUE(bar(ThemeStyle::PencilArt, Rect::from_min_max({0, -inf}, {10, 100})).empty());
}

TEST_F(ChartStyleTest, RulesPerStyle) {
  // Unemphasised rules share this colour in all four styles. Green, for example, is 248 - 128 x
  // 0.35 = 203.2, so 203.
  Color32 plain = mix_color(Color{250, 248, 240, 255}, Color{120, 120, 130, 255}, 0.35f);
  struct Case {
    ThemeStyle style;
    bool emphasised;
    const char* kind;  // "segment", "path" or "dashes"
    float width;
    Color32 color;
  };
  const Case cases[] = {
      {ThemeStyle::Standard, true, "segment", 1.0f,
       mix_color(Color{250, 248, 240, 255}, Color{120, 120, 130, 255}, 0.75f)},
      {ThemeStyle::Standard, false, "segment", 1.0f, plain},
      {ThemeStyle::PencilArt, true, "path", 1.8f, PENCIL_INK},
      {ThemeStyle::PencilArt, false, "path", 1.0f, plain},
      {ThemeStyle::Sketch, true, "path", 1.4f, Color32::from_rgb(90, 90, 100)},
      {ThemeStyle::Sketch, false, "dashes", 1.0f, plain},
      {ThemeStyle::Editorial, true, "segment", 1.6f, EDITORIAL_INK},
      {ThemeStyle::Editorial, false, "segment", 1.0f, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(theme_style_name(c.style)) + (c.emphasised ? " emphasised" : ""));
    auto shapes = rule(c.style, c.emphasised);
    std::string kind = c.kind;
    if (kind == "segment") {
      // A failed ASSERT leaves the whole test, so it protects the shapes[0] access below but also
      // skips the remaining cases.
      ASSERT_EQ(shapes.size(), 1u);
      const auto* seg = shapes[0].shape.as<gui::LineSegmentShape>();
      ASSERT_NE(seg, nullptr);
      EXPECT_EQ(seg->stroke, gui::Stroke(c.width, c.color));
    } else if (kind == "path") {
      ASSERT_EQ(shapes.size(), 1u);
      const auto* path = shapes[0].shape.as<gui::PathShape>();
      ASSERT_NE(path, nullptr);
      // The rule's index, 2, is the seed as it stands, whereas a pencil bar multiplies its index
      // by 8.
      EXPECT_EQ(path->points,
                wobbly_line(2, {0, 50}, {195, 50}, c.style == ThemeStyle::Sketch ? 0.9f : 0.8f));
      EXPECT_EQ(path->stroke.width, c.width);
      EXPECT_EQ(path->stroke.color, c.color);
    } else {
      // About 195 points of dashes 6 long with gaps of 4: twenty dashes, the last cut short.
      EXPECT_EQ(shapes.size(), 20u);
    }
  }
}

}  // namespace
}  // namespace quill::ui
