// Pointer and keyboard interaction of a headless context: clicks, drags, hover and focus.
#include <gtest/gtest.h>

#include "gui/widgets/button.h"
#include "gui/widgets/text_edit.h"
#include "harness.h"

namespace quill::gui::testing {
namespace {

TEST(InteractionTest, ButtonClickIsReportedOnceOnRelease) {
  Harness h;
  Response r;
  auto build = [&](Ui& ui) { r = ui.button("Press me"); };
  h.frame(build);
  Pos2 c = r.rect.center();

  h.move(c).press(c);
  h.frame(build);
  EXPECT_TRUE(r.is_pointer_button_down_on);
  EXPECT_FALSE(r.clicked);
  EXPECT_EQ(r.interact_pointer_pos, c);

  h.release(c);
  h.frame(build);
  EXPECT_TRUE(r.clicked);

  h.frame(build);
  EXPECT_FALSE(r.clicked);
  EXPECT_TRUE(r.hovered);
}

TEST(InteractionTest, PressAndReleaseInOneFrameIsOneClick) {
  Harness h;
  Response r;
  auto build = [&](Ui& ui) { r = ui.button("Quick"); };
  h.frame(build);
  Pos2 c = r.rect.center();
  h.move(c).press(c).release(c);
  h.frame(build);
  EXPECT_TRUE(r.clicked);
  h.frame(build);
  EXPECT_FALSE(r.clicked);
}

TEST(InteractionTest, FirstFrameClickReachesTheWidgetUnderIt) {
  // No frame has laid the button out before the click arrives.
  Harness h;
  Response r;
  Pos2 p{20, 8};
  h.move(p).press(p).release(p);
  h.frame([&](Ui& ui) { r = ui.button("Early"); });
  ASSERT_TRUE(r.rect.contains(p));
  EXPECT_TRUE(r.clicked);
}

TEST(InteractionTest, PressThatMovesAwayIsNoClick) {
  Harness h;
  Response r;
  auto build = [&](Ui& ui) { r = ui.button("Press me"); };
  h.frame(build);
  Pos2 c = r.rect.center();
  h.move(c).press(c);
  h.frame(build);
  h.move(c + Vec2{30, 0});
  h.frame(build);
  h.release(c + Vec2{30, 0});
  h.frame(build);
  EXPECT_FALSE(r.clicked);
}

TEST(InteractionTest, TopmostOfOverlappingWidgetsTakesTheClick) {
  Harness h;
  Response under, over;
  Rect rect = Rect::from_min_size({10, 10}, {100, 40});
  auto build = [&](Ui& ui) {
    under = ui.interact(rect, Id::make("under"), Sense::clicks());
    over = ui.interact(rect.shrink(10), Id::make("over"), Sense::clicks());
  };
  h.frame(build);
  Pos2 c = rect.center();
  h.move(c);
  h.frame(build);
  EXPECT_TRUE(over.hovered);
  EXPECT_FALSE(under.hovered);
  EXPECT_TRUE(under.contains_pointer);
  h.press(c).release(c);
  h.frame(build);
  EXPECT_TRUE(over.clicked);
  EXPECT_FALSE(under.clicked);

  // Beside the inner one the outer one reacts.
  Pos2 edge{rect.min.x + 3, rect.center().y};
  h.move(edge);
  h.frame(build);
  h.press(edge).release(edge);
  h.frame(build);
  EXPECT_TRUE(under.clicked);
  EXPECT_FALSE(over.clicked);
}

TEST(InteractionTest, DragReportsPositionsAndStopsOnce) {
  // A slider-like row that senses clicks and drags.
  Harness h;
  Response r;
  auto build = [&](Ui& ui) {
    r = ui.allocate_exact_size({200, 24}, Sense::click_and_drag()).second;
  };
  h.frame(build);
  Pos2 start = r.rect.left_top() + Vec2{10, 12};

  h.move(start).press(start);
  h.frame(build);
  EXPECT_TRUE(r.is_pointer_button_down_on);
  EXPECT_FALSE(r.dragged);  // not yet moved far enough
  EXPECT_EQ(r.interact_pointer_pos, start);

  h.move(start + Vec2{40, 0});
  h.frame(build);
  EXPECT_TRUE(r.drag_started);
  EXPECT_TRUE(r.dragged);
  EXPECT_EQ(r.interact_pointer_pos, start + Vec2(40, 0));
  EXPECT_EQ(r.drag_delta, (Vec2{40, 0}));

  // Leaving the widget while held keeps the drag and the positions coming.
  h.move(start + Vec2{300, 50});
  h.frame(build);
  EXPECT_FALSE(r.drag_started);
  EXPECT_TRUE(r.dragged);
  EXPECT_EQ(r.interact_pointer_pos, start + Vec2(300, 50));

  h.release(start + Vec2{300, 50});
  h.frame(build);
  EXPECT_TRUE(r.drag_stopped);
  EXPECT_FALSE(r.clicked);
  EXPECT_FALSE(r.dragged);

  h.frame(build);
  EXPECT_FALSE(r.drag_stopped);
  EXPECT_FALSE(r.interact_pointer_pos.has_value());
}

TEST(InteractionTest, OtherWidgetsAreNotHoveredDuringADrag) {
  Harness h;
  Response a, b;
  auto build = [&](Ui& ui) {
    a = ui.allocate_exact_size({100, 30}, Sense::click_and_drag()).second;
    b = ui.allocate_exact_size({100, 30}, Sense::clicks()).second;
  };
  h.frame(build);
  h.move(a.rect.center()).press(a.rect.center());
  h.frame(build);
  h.move(b.rect.center());
  h.frame(build);
  EXPECT_TRUE(a.dragged);
  EXPECT_FALSE(b.hovered);
  h.release(b.rect.center());
  h.frame(build);
  EXPECT_FALSE(b.clicked);
  h.frame(build);
  EXPECT_TRUE(b.hovered);
}

TEST(InteractionTest, TabMovesFocusAndEnterOrSpaceActivates) {
  Harness h;
  Response first, second, third;
  Response label;
  auto build = [&](Ui& ui) {
    label = ui.label("not focusable");
    first = ui.button("First");
    second = ui.button("Second");
    third = ui.button("Third");
  };
  h.frame(build);
  EXPECT_FALSE(h.ctx.wants_keyboard_input());

  h.key(Key::Tab);
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(first.has_focus);
  EXPECT_TRUE(first.gained_focus);
  EXPECT_FALSE(second.has_focus);
  EXPECT_TRUE(h.ctx.wants_keyboard_input());

  h.key(Key::Enter);
  h.frame(build);
  EXPECT_TRUE(first.clicked);
  EXPECT_FALSE(second.clicked);

  h.key(Key::Tab);
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(second.has_focus);
  EXPECT_TRUE(first.lost_focus);
  EXPECT_FALSE(first.has_focus);

  h.key(Key::Space);
  h.frame(build);
  EXPECT_TRUE(second.clicked);

  // Tab past the last wraps to the first; Shift+Tab goes back (with three widgets, back and
  // forward land on different ones).
  h.key(Key::Tab);
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(third.has_focus);
  h.key(Key::Tab);
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(first.has_focus);
  h.key(Key::Tab, shift());
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(third.has_focus);
  h.key(Key::Tab, shift());
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(second.has_focus);

  // Escape and a click elsewhere give the keyboard up.
  h.key(Key::Escape);
  h.frame(build);
  EXPECT_FALSE(second.has_focus);
  EXPECT_TRUE(second.lost_focus);
  EXPECT_FALSE(h.ctx.wants_keyboard_input());
}

// The rings of a frame: outlines of the focus ring's stroke.
std::vector<Rect> focus_rings(const FrameOutput& out, const Context& ctx) {
  const Stroke ring = ctx.style()->visuals.focus_ring.stroke;
  std::vector<Rect> rings;
  for (const ClippedShape& c : out.shapes) {
    const auto* r = c.shape.as<RectShape>();
    if (r && r->stroke == ring && r->fill == Color32::kTransparent) rings.push_back(r->rect);
  }
  return rings;
}

TEST(InteractionTest, AFocusRingShowsWhereTabLeftTheKeyboardAndNeverAfterAClick) {
  Harness h;
  std::string text;
  Response button, field;
  auto build = [&](Ui& ui) {
    button = ui.button("First");
    field = ui.add(TextEdit::singleline(text).id_salt("field"));
  };
  const float expand = h.ctx.style()->visuals.focus_ring.expand;
  auto ring_around = [&](const Response& r) { return std::vector<Rect>{r.rect.expand(expand)}; };
  h.frame(build);

  // Tab: the ring is drawn in the frame that handled it, around the widget it reached.
  h.key(Key::Tab);
  FrameOutput out = h.frame(build);
  EXPECT_EQ(focus_rings(out, h.ctx), ring_around(button));
  EXPECT_EQ(focus_rings(h.frame(build), h.ctx), ring_around(button));

  // A click on the focused button keeps the keyboard there but hides the ring.
  Pos2 at = button.rect.center();
  h.move(at).press(at).release(at);
  out = h.frame(build);
  EXPECT_TRUE(button.has_focus);
  EXPECT_TRUE(focus_rings(out, h.ctx).empty());

  h.key(Key::Tab);
  out = h.frame(build);
  EXPECT_EQ(focus_rings(out, h.ctx), ring_around(field));

  // A field clicked into holds the keyboard with its caret alone.
  at = field.rect.center();
  h.move(at).press(at).release(at);
  out = h.frame(build);
  EXPECT_TRUE(field.has_focus);
  EXPECT_TRUE(focus_rings(out, h.ctx).empty());
  h.key(Key::Escape);
  h.frame(build);
  h.move(at).press(at).release(at);
  out = h.frame(build);
  EXPECT_TRUE(field.has_focus);
  EXPECT_TRUE(focus_rings(out, h.ctx).empty());
}

TEST(InteractionTest, OnlyATextFieldHoldingTheKeyboardTakesTheProgramsKeys) {
  Harness h;
  std::string text;
  Response button, field, bar;
  auto build = [&](Ui& ui) {
    bar = ui.allocate_exact_size({300, 20}, Sense::click_and_drag().unfocusable()).second;
    button = ui.button("First");
    field = ui.add(TextEdit::singleline(text).id_salt("field"));
  };
  h.frame(build);
  EXPECT_FALSE(h.ctx.text_field_focused());
  // The first Tab passes over the area that never takes the keyboard.
  h.key(Key::Tab);
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(button.has_focus);
  EXPECT_FALSE(bar.has_focus);
  EXPECT_TRUE(h.ctx.wants_keyboard_input());
  EXPECT_FALSE(h.ctx.text_field_focused());
  h.key(Key::Tab);
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(field.has_focus);
  EXPECT_TRUE(h.ctx.text_field_focused());
}

TEST(InteractionTest, DisabledWidgetsDoNotReact) {
  Harness h;
  Response r;
  auto build = [&](Ui& ui) { r = ui.add_enabled(false, Button("Off")); };
  h.frame(build);
  Pos2 c = r.rect.center();
  h.move(c).press(c).release(c);
  h.frame(build);
  EXPECT_FALSE(r.clicked);
  EXPECT_FALSE(r.enabled);
  EXPECT_TRUE(r.hovered);
}

// A button the program disables while its request runs keeps the keyboard, without acting on
// keys, and Tab goes on from it; a widget that takes no keyboard at all does not keep it.
TEST(InteractionTest, AFocusedButtonDisabledForAWhileKeepsTheKeyboard) {
  Harness h;
  bool busy = false, as_label = false;
  int presses = 0;
  Response top, send, after;
  auto build = [&](Ui& ui) {
    top = ui.button("Top");
    send = as_label ? ui.label("Send") : ui.add_enabled(!busy, Button("Send"));
    if (send.clicked) {
      ++presses;
      busy = true;
    }
    after = ui.button("After");
  };
  h.frame(build);
  h.key(Key::Tab).key(Key::Tab);
  for (int i = 0; i < 3; ++i) h.frame(build);
  ASSERT_TRUE(send.has_focus);

  h.key(Key::Enter);
  h.frame(build);
  EXPECT_EQ(presses, 1);
  FrameOutput out = h.frame(build);  // disabled now
  EXPECT_TRUE(send.has_focus);
  EXPECT_EQ(h.ctx.focused(), send.id);
  EXPECT_EQ(focus_rings(out, h.ctx).size(), 1u);
  h.key(Key::Enter).key(Key::Space);
  h.frame(build);
  h.frame(build);
  EXPECT_EQ(presses, 1) << "a disabled button acted on a key";
  EXPECT_FALSE(h.ctx.text_field_focused());

  // Tab from the disabled button goes to the next one, not back to the top.
  h.key(Key::Tab);
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(after.has_focus);

  // The request ends: the button takes Enter again.
  busy = false;
  h.key(Key::Tab, shift());
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(send.has_focus);
  h.key(Key::Enter);
  h.frame(build);
  EXPECT_EQ(presses, 2);

  // A label where the button was holds no keyboard.
  as_label = true;
  h.frame(build);
  h.frame(build);
  EXPECT_FALSE(h.ctx.focused().has_value());
}

}  // namespace
}  // namespace quill::gui::testing
