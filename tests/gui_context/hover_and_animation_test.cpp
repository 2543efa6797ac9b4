// Hover texts and the toolkit's animations, driven by the frame clock.
#include <gtest/gtest.h>

#include "harness.h"

namespace quill::gui::testing {
namespace {

TEST(TooltipTest, AppearsAfterThePointerRestsOnTheWidget) {
  Harness h;
  Response r;
  auto build = [&](Ui& ui) { r = ui.button("Skip").on_hover_text("Skip to the next round"); };
  h.frame(build);
  h.move(r.rect.center());
  FrameOutput out = h.frame(build);
  EXPECT_EQ(find_text(out, "Skip to the next round"), nullptr);
  // A frame that handled input is followed at once by one more, so that widgets drawn before
  // the input was handled show it.
  ASSERT_TRUE(out.repaint_after.has_value());
  EXPECT_EQ(out.repaint_after->count(), 0);
  // The wait is asked for as a repaint, so the text shows without further input; with no
  // input and nothing moving, that wait is all the frame asks for.
  out = h.frame(build);
  EXPECT_EQ(find_text(out, "Skip to the next round"), nullptr);
  ASSERT_TRUE(out.repaint_after.has_value());
  EXPECT_NEAR(out.repaint_after->count(), h.ctx.style()->interaction.tooltip_delay - h.dt, 1e-6);

  h.time += 0.5;
  out = h.frame(build);
  const TextShape* tip = find_text(out, "Skip to the next round");
  ASSERT_NE(tip, nullptr);
  // Drawn last (tooltip layer), inside the screen, below the pointer.
  EXPECT_EQ(out.shapes.back().shape.as<TextShape>(), tip);
  EXPECT_GT(tip->pos.y, r.rect.center().y);
  EXPECT_LE(tip->pos.x + tip->galley->size().x, h.screen.max.x);

  // Leaving the widget hides it.
  h.move({300, 400});
  out = h.frame(build);
  EXPECT_EQ(find_text(out, "Skip to the next round"), nullptr);
}

// A button the keyboard reached names itself after the same wait as under the pointer, just
// below the button; the pointer's own tip wins over it, and the tip goes with the focus.
TEST(TooltipTest, ShowsForTheWidgetTheKeyboardReached) {
  Harness h;
  Response first, second;
  auto build = [&](Ui& ui) {
    first = ui.button("A").on_hover_text("first tip");
    second = ui.button("B").on_hover_text("second tip");
  };
  h.frame(build);
  h.key(Key::Tab);
  h.frame(build);
  FrameOutput out = h.frame(build);
  ASSERT_TRUE(first.has_focus);
  EXPECT_EQ(find_text(out, "first tip"), nullptr);
  ASSERT_TRUE(out.repaint_after.has_value());
  h.time += h.ctx.style()->interaction.tooltip_delay;
  out = h.frame(build);
  const TextShape* tip = find_text(out, "first tip");
  ASSERT_NE(tip, nullptr);
  EXPECT_GE(tip->pos.y, first.rect.max.y);
  EXPECT_LE(tip->pos.y, first.rect.max.y + 20);

  // The pointer resting on the other button shows that one's instead.
  h.move(second.rect.center());
  h.frame(build);
  h.time += 1;
  out = h.frame(build);
  EXPECT_EQ(find_text(out, "first tip"), nullptr);
  EXPECT_NE(find_text(out, "second tip"), nullptr);

  // Escape lets the keyboard go: away from the pointer, no tip.
  h.move({300, 400});
  h.key(Key::Escape);
  h.frame(build);
  h.time += 1;
  out = h.frame(build);
  EXPECT_EQ(find_text(out, "first tip"), nullptr);
}

TEST(TooltipTest, InnerWidgetWinsOverTheAreaAroundIt) {
  Harness h;
  Response row, heart;
  auto build = [&](Ui& ui) {
    Rect rr = Rect::from_min_size({0, 0}, {300, 40});
    row = ui.interact(rr, Id::make("row"), Sense::hover()).on_hover_text("row text");
    heart = ui.interact(Rect::from_min_size({200, 5}, {30, 30}), Id::make("heart"), Sense::clicks())
                .on_hover_text("heart text");
  };
  h.frame(build);
  h.move({215, 20});
  h.frame(build);
  h.time += 1;
  FrameOutput out = h.frame(build);
  EXPECT_NE(find_text(out, "heart text"), nullptr);
  EXPECT_EQ(find_text(out, "row text"), nullptr);
  // Near the screen's bottom edge the text goes above the pointer.
  h.screen = Rect::from_min_size({0, 0}, {360, 60});
  h.frame(build);
  out = h.frame(build);
  const TextShape* tip = find_text(out, "heart text");
  ASSERT_NE(tip, nullptr);
  EXPECT_LT(tip->pos.y, 20);
}

TEST(AnimationTest, AnimateBoolGoesFromZeroToOneOverTheAnimationTime) {
  Harness h;
  h.dt = 0;  // the test sets every frame's time itself
  Id id = Id::make("switch");
  bool on = false;
  float v = -1;
  auto build = [&](Ui& ui) { v = ui.ctx().animate_bool(id, on); };
  FrameOutput out = h.frame(build);
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(out.repaint_after.has_value());

  const float T = h.ctx.style()->animation_time;
  on = true;
  h.time = 10;
  out = h.frame(build);
  EXPECT_EQ(v, 0);
  ASSERT_TRUE(out.repaint_after.has_value());
  EXPECT_EQ(out.repaint_after->count(), 0);
  h.time = 10 + T * 0.25;
  h.frame(build);
  EXPECT_NEAR(v, 0.25, 1e-4);
  h.time = 10 + T * 0.5;
  h.frame(build);
  EXPECT_NEAR(v, 0.5, 1e-4);
  // Turned back half way: it returns from where it was, at the same speed.
  on = false;
  h.frame(build);
  EXPECT_NEAR(v, 0.5, 1e-4);
  h.time = 10 + T * 0.75;
  h.frame(build);
  EXPECT_NEAR(v, 0.25, 1e-4);
  on = true;
  h.time = 20;
  h.frame(build);
  h.time = 20 + T;
  out = h.frame(build);
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(out.repaint_after.has_value());
}

TEST(AnimationTest, FirstValueSeenIsNotAnimated) {
  Harness h;
  float v = -1;
  h.frame([&](Ui& ui) { v = ui.ctx().animate_bool(Id::make("x"), true); });
  EXPECT_EQ(v, 1);
}

TEST(AnimationTest, AnimateValueEasesToANewTarget) {
  Harness h;
  h.dt = 0;
  Id id = Id::make("bar");
  float target = 10, v = 0;
  auto build = [&](Ui& ui) { v = ui.ctx().animate_value_with_time(id, target, 1.0f); };
  h.frame(build);
  EXPECT_EQ(v, 10);
  target = 20;
  h.time = 5;
  h.frame(build);
  EXPECT_EQ(v, 10);
  h.time = 5.5;
  h.frame(build);
  EXPECT_NEAR(v, 15, 1e-4);
  h.time = 7;
  h.frame(build);
  EXPECT_EQ(v, 20);
}

}  // namespace
}  // namespace quill::gui::testing
