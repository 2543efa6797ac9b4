/*
 * Pins the results of colour blending and fading, the shapes that icons are made of, and the
 * wording of the update banner. The colour and banner tests compare return values directly. The
 * icon tests paint around a fixed centre into the fixture's layers, drain them, and either turn
 * the list into a string of letters or inspect single shapes by index. Those indices rely on the
 * same paint order that the letter strings fix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/layers.h"
#include "ui/kit/colors.h"
#include "ui/kit/icons.h"
#include "ui/kit/update_banner.h"

namespace quill::ui {
namespace {

using gui::Color32;

TEST(MixColorTest, MixRoundsHalfAwayFromZeroAndIsOpaque) {
  struct Case {
    Color32 a, b;
    float f;
    Color32 want;
  };
  const Case cases[] = {
      // 127.5 rounds up in both directions of the blend.
      {Color32::from_rgb(0, 255, 10), Color32::from_rgb(255, 0, 11), 0.5f,
       Color32::from_rgb(128, 128, 11)},
      {Color32::from_rgb(10, 20, 30), Color32::from_rgb(200, 100, 0), 0.0f,
       Color32::from_rgb(10, 20, 30)},
      {Color32::from_rgb(10, 20, 30), Color32::from_rgb(200, 100, 0), 1.0f,
       Color32::from_rgb(200, 100, 0)},
      // Out-of-range fractions clamp per channel.
      {Color32::from_rgb(100, 200, 0), Color32::from_rgb(200, 100, 0), 2.0f,
       Color32::from_rgb(255, 0, 0)},
      // Alpha is always 255, whatever the inputs hold.
      {Color32::kTransparent, Color32::from_rgba_premultiplied(100, 50, 0, 100), 0.5f,
       Color32::from_rgb(50, 25, 0)},
  };
  // A channel is a + (b - a) x f, rounded and held within 0 to 255. With f = 2, red is 100 + 200 =
  // 300, so 255, and green is 200 - 200 = 0.
  for (const Case& c : cases) EXPECT_EQ(mix_color(c.a, c.b, c.f), c.want);
  // The same blend taking Color arguments: 255 x 0.55 = 140.25, so 140.
  EXPECT_EQ(mix_color(Color{0, 0, 0, 255}, Color{255, 255, 255, 255}, 0.55f),
            Color32::from_rgb(140, 140, 140));
  // The switch track blends twice, rounding in between.
  Color32 once = mix_color(Color32::from_rgb(255, 255, 255), Color32::from_rgb(0, 0, 1), 0.6f);
  // Blue is 255 - 254 x 0.6 = 102.6, so 103. A second blend starts from that rounded value, so
  // merging the two into one could shift the result.
  EXPECT_EQ(once, Color32::from_rgb(102, 102, 103));
}

TEST(MixColorTest, ScalingFadesAllFourChannels) {
  // Alpha shrinks with the colour because the channels are premultiplied: 255 x 0.12 = 30.6 gives
  // 31. Scaling the colour alone would darken it instead of fading it.
  EXPECT_EQ(scale_color(Color32::from_rgb(200, 80, 60), 0.12f),
            Color32::from_rgba_premultiplied(24, 10, 7, 31));
  EXPECT_EQ(scale_color(Color32::from_rgb(200, 80, 60), 0.85f),
            Color32::from_rgba_premultiplied(170, 68, 51, 217));
  // Channels saturate separately: red would be 400 and stops at 255, while green still doubles to
  // 160, so a factor above 1 can change the hue. A negative factor gives 0 in all four channels.
  EXPECT_EQ(scale_color(Color32::from_rgb(200, 80, 60), 2.0f), Color32::from_rgb(255, 160, 120));
  EXPECT_EQ(scale_color(Color32::from_rgb(200, 80, 60), -1.0f), Color32::kTransparent);
}

TEST(MixColorTest, InksByStyle) {
  EXPECT_EQ(PENCIL_INK, Color32::from_rgb(0x10, 0x0e, 0x14));
  EXPECT_EQ(EDITORIAL_INK, Color32::from_rgb(0x14, 0x14, 0x13));
  // An empty result means the style has no ink of its own, a case to handle before using the
  // colour.
  EXPECT_EQ(style_ink(ThemeStyle::Standard), std::nullopt);
  EXPECT_EQ(style_ink(ThemeStyle::Sketch), std::nullopt);
  EXPECT_EQ(style_ink(ThemeStyle::PencilArt), PENCIL_INK);
  EXPECT_EQ(style_ink(ThemeStyle::Editorial), EDITORIAL_INK);
}

// One letter per primitive: l line segment, a arc (open polyline), f filled polygon, r filled
// rectangle, o rectangle outline, c circle outline, d filled disc.
std::string primitives(const std::vector<gui::ClippedShape>& shapes) {
  std::string out;
  for (const auto& s : shapes) {
    if (s.shape.as<gui::LineSegmentShape>()) {
      out += 'l';
    } else if (const auto* p = s.shape.as<gui::PathShape>()) {
      out += p->closed ? 'f' : 'a';
    } else if (const auto* r = s.shape.as<gui::RectShape>()) {
      // The stroke decides: a rectangle with both a fill and a stroke would count as an outline.
      out += r->stroke.is_empty() ? 'r' : 'o';
    } else if (const auto* c = s.shape.as<gui::CircleShape>()) {
      out += c->stroke.is_empty() ? 'd' : 'c';
    } else {
      // No expected string holds this letter, so a shape of another kind fails the comparison
      // instead of being skipped.
      out += '?';
    }
  }
  return out;
}

class PaintIconTest : public ::testing::Test {
 protected:
  std::vector<gui::ClippedShape> paint(Icon icon, Color32 color = Color32::kBlack) {
    gui::Painter painter(layers_, nullptr, gui::LayerId::background());
    paint_icon(painter, icon, color, {50, 40});
    return layers_.drain();
  }
  gui::GraphicLayers layers_;
};

TEST_F(PaintIconTest, PrimitivesInOrder) {
  // The position in this table is the icon's id, so a new icon needs its string at the matching
  // place, with letters in paint order.
  const char* expected[kIconCount] = {
      "ll",    "l",         "ll",   "f",   "rr",    "fr",    "rfaa", "rfll",  "cll", "ldldld",
      "cdddd", "olllddddd", "aaal", "cdl", "lllll", "lllll", "fr",   "aafrr", "ca",
  };
  for (std::uint8_t id = 0; id < kIconCount; ++id) {
    // The cast to int makes a failure print the id as a number; a std::uint8_t would be printed as
    // a character.
    EXPECT_EQ(primitives(paint(static_cast<Icon>(id))), expected[id]) << int(id);
  }
}

TEST_F(PaintIconTest, ShapesFollowTheirOffsetsAndStroke) {
  // id 3 + running gives the pause bars.
  auto pause = paint(icon_with_flag(Icon::Play, true));
  ASSERT_EQ(pause.size(), 2u);
  const auto* bar = pause[0].shape.as<gui::RectShape>();
  // Relative to the centre (50, 40), the left bar spans -5.75 to -2.25 across and -7 to 7 down.
  EXPECT_EQ(bar->rect, gui::Rect::from_min_max({44.25f, 33}, {47.75f, 47}));
  EXPECT_EQ(bar->corner_radius, gui::CornerRadius::same(1));
  EXPECT_EQ(icon_with_flag(Icon::SoundOn, true), Icon::Muted);
  EXPECT_EQ(icon_with_flag(Icon::SoundOn, false), Icon::SoundOn);

  auto play = paint(Icon::Play, Color32::from_rgb(1, 2, 3));
  const auto* tri = play[0].shape.as<gui::PathShape>();
  EXPECT_EQ(tri->points, (std::vector<gui::Pos2>{{46, 33}, {57, 40}, {46, 47}}));
  EXPECT_EQ(tri->fill, Color32::from_rgb(1, 2, 3));
  EXPECT_TRUE(tri->stroke.is_empty());

  auto back = paint(Icon::Back);
  const auto* seg = back[0].shape.as<gui::LineSegmentShape>();
  EXPECT_EQ(seg->points[0], (gui::Pos2{54, 32}));
  EXPECT_EQ(seg->points[1], (gui::Pos2{46, 40}));
  EXPECT_EQ(seg->stroke, gui::Stroke(ICON_STROKE, Color32::kBlack));

  auto sound = paint(Icon::SoundOn);
  const auto* arc = sound[3].shape.as<gui::PathShape>();
  // Seventeen points make sixteen equal steps starting at -0.9 radians, so point 8 is the middle,
  // at angle 0: x = 50 + 8.5 = 58.5, level with the centre.
  ASSERT_EQ(arc->points.size(), 17u);
  EXPECT_NEAR(arc->points[8].x, 58.5f, 1e-4f);
  EXPECT_NEAR(arc->points[8].y, 40.0f, 1e-4f);
  EXPECT_NEAR(arc->points[0].x, 50 + 8.5f * std::cos(-0.9f), 1e-4f);
  EXPECT_NEAR(arc->points[0].y, 40 + 8.5f * std::sin(-0.9f), 1e-4f);

  auto calendar = paint(Icon::Calendar);
  const auto* frame = calendar[0].shape.as<gui::RectShape>();
  EXPECT_EQ(frame->stroke_kind, gui::StrokeKind::Middle);
  EXPECT_EQ(frame->corner_radius, gui::CornerRadius::same(2));
  EXPECT_EQ(frame->fill, Color32::kTransparent);
}

TEST_F(PaintIconTest, TransparentColourPaintsNothing) {
  for (std::uint8_t id = 0; id < kIconCount; ++id) {
    // The list itself must be empty; invisible shapes left in it would fail here.
    EXPECT_TRUE(paint(static_cast<Icon>(id), Color32::kTransparent).empty());
  }
}

TEST(UpdateBannerTest, TextPerState) {
  Release r{"0.7.1", "https://example.invalid/", "https://example.invalid/x.zip"};
  EXPECT_EQ(update_banner_text(update::NoUpdate{}), std::nullopt);
  EXPECT_EQ(update_banner_text(update::Available{r}),
            (UpdateBanner{"Version 0.7.1 is available", "Update"}));
  EXPECT_EQ(update_banner_text(update::Installing{r}),
            (UpdateBanner{"Updating to 0.7.1\u2026", std::nullopt}));
  // The error text stays out of the banner, which shows a fixed sentence and offers another try.
  // While installing, by contrast, there is no action label.
  EXPECT_EQ(update_banner_text(update::Failed{r, "Download failed: timeout"}),
            (UpdateBanner{"The update did not install", "Retry"}));
}

}  // namespace
}  // namespace quill::ui
