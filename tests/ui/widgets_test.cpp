/*
 * Runs the kit's widgets in a window-less context and checks both what they report and the shapes
 * they paint. A test body captures its values and results by reference and is run again for each
 * frame, so a result always describes the latest frame only. The context and the clock persist
 * between frames, which is what lets a press, a drag, keyboard focus or an animation span several
 * of them. Expected coordinates are worked out by hand from the fixed area, whose left edge is 20,
 * right edge 220 and top 100.
 */
#include "ui/kit/widgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gui/context.h"
#include "gui/ui.h"
#include "support/frame_harness.h"
#include "ui/kit/colors.h"

namespace quill::ui {
namespace {

using gui::Color32;
using gui::Pos2;
using gui::Rect;

// Each colour set here is different, so a comparison shows which role a widget used and not just
// that some colour came out. Fields not set keep the defaults of Theme.
Theme test_theme(ThemeStyle style = ThemeStyle::Standard) {
  Theme t;
  t.name = "test";
  t.style = style;
  t.focus = {200, 80, 60, 255};
  t.surface = {250, 248, 240, 255};
  t.muted = {120, 120, 130, 255};
  t.text = {20, 20, 30, 255};
  t.text_dim = {90, 90, 100, 255};
  t.accent = {40, 110, 220, 255};
  return t;
}

// A window-less context driven frame by frame with synthetic input; each frame lays its widgets
// into a fixed rectangle.
class Headless {
 public:
  using Body = std::function<void(gui::Ui&)>;

  // Runs one frame at the current time and then moves the clock on by a sixtieth of a second, so
  // the first frame is at 10.0 and time never stands still between frames.
  gui::FrameOutput frame(const Body& body, std::vector<gui::Event> events = {}) {
    const double time = time_;
    time_ += 1.0 / 60.0;
    return frames_.run_ui(time, std::move(events), [&](gui::Ui& root) {
      gui::Ui area = root.new_child(gui::UiBuilder().max_rect(kArea));
      body(area);
    });
  }
  // Press and release at a point: the release frame is the click's.
  gui::FrameOutput click(const Body& body, Pos2 at) {
    press(body, at);
    return release(body, at);
  }
  // The pointer is moved to the point before it is pressed, in the same frame, so the press does
  // not land where the pointer was left by an earlier step.
  gui::FrameOutput press(const Body& body, Pos2 at) {
    return frame(body, {test::pointer_moved(at), test::pointer_pressed(at)});
  }
  // After a press without a release this is a drag, because the context still holds the button
  // down.
  gui::FrameOutput move(const Body& body, Pos2 to) {
    return frame(body, {test::pointer_moved(to)});
  }
  // Sends no move of its own: pass the point where the pointer already is.
  gui::FrameOutput release(const Body& body, Pos2 at) {
    return frame(body, {test::pointer_released(at)});
  }
  gui::FrameOutput key(const Body& body, gui::Key k) { return frame(body, test::key_tap(k)); }
  // Runs no frame; the next one sees the whole jump at once.
  void advance(double seconds) { time_ += seconds; }
  gui::Context& ctx() { return frames_.ctx; }

  // Widgets start at the area's top-left corner and take its width.
  static constexpr Rect kArea = Rect::from_min_max({20, 100}, {220, 400});

 private:
  // Owns the context, and with it the focus, hover and animation state. A fresh Headless therefore
  // starts with none of these.
  test::FrameHarness frames_;
  double time_ = 10.0;
};

// Keeps the order of painting, which the tests rely on when they index the result. The pointers
// lead into the frame's own shapes, so the output must outlive them, and after it is assigned a
// new frame the shapes have to be asked for again.
template <class T>
std::vector<const T*> shapes_of(const gui::FrameOutput& out) {
  std::vector<const T*> found;
  for (const auto& s : out.shapes) {
    if (const T* t = s.shape.as<T>()) found.push_back(t);
  }
  return found;
}

// ---- int_slider ----

TEST(IntSliderTest, ValueAtPressPositions) {
  // Row 20..220: the inset track runs from 29 to 211, its middle at 120.
  struct Case {
    float x;
    std::uint32_t min, max, want;
  };
  // Positions in the row but off the track, such as 22 and 218, count as its nearer end. For the
  // widest range the middle is 2147483647.5, which rounds up to 2147483648.
  const Case cases[] = {
      {120, 1, 12, 7},  // 1 + round(5.5): halves away from zero
      {29, 1, 12, 1},
      {22, 1, 12, 1},
      {211, 1, 12, 12},
      {218, 1, 12, 12},
      {120, 5, 5, 5},
      {20, 5, 5, 5},
      {220, 5, 5, 5},
      {211, 0, 4294967295u, 4294967295u},
      {120, 0, 4294967295u, 2147483648u},
      // A reversed range still lands inside 0..2^32-1.
      {211, 10, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slider_value_at(c.x, 20, 220, c.min, c.max), c.want) << c.x << " " << c.min;
  }
  // No room for a track: no division by zero, the minimum.
  EXPECT_EQ(slider_value_at(15, 10, 20, 3, 9), 3u);
}

TEST(IntSliderTest, PressesWriteTheValueAndClicksCommit) {
  Headless h;
  std::uint32_t value = 4;
  bool committed = false;
  // Written on every frame, so a commit has to be checked before the next frame replaces it.
  Headless::Body body = [&](gui::Ui& ui) {
    committed =
        int_slider(ui, value, 1, 12, Color32::from_rgb(200, 80, 60), test_theme()).committed;
  };
  h.frame(body);
  // Twelve below the top of the area, a height at which the pointer hits the slider.
  float y = Headless::kArea.min.y + 12;

  h.press(body, {120, y});
  // The value is written on the press itself: 1 + round(11 * 91 / 182) = 1 + round(5.5) = 7. Only
  // the commit waits for the release.
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(committed);
  h.release(body, {120, y});
  EXPECT_TRUE(committed);

  // A drag writes on every frame and commits once, when it stops.
  h.press(body, {29, y});
  EXPECT_EQ(value, 1u);
  h.move(body, {180, y});
  EXPECT_EQ(value, 10u);  // 1 + round(11 * 151 / 182) = 1 + round(9.13)
  EXPECT_FALSE(committed);
  // 300 lies outside the area, whose right edge is 220: the drag keeps hold of the slider and the
  // value stops at the maximum.
  h.move(body, {300, y});
  EXPECT_EQ(value, 12u);
  h.release(body, {300, y});
  EXPECT_TRUE(committed);
  // A frame without input shows that the commit lasts for one frame only.
  auto out = h.frame(body);
  EXPECT_FALSE(committed);
  EXPECT_EQ(value, 12u);
}

// The keyboard: Tab reaches the slider, and each key's value shows in the knob of the frame the
// key came in, with the keys marked as such (no commit: a preview waits for them to stop).
TEST(IntSliderTest, KeysStepPageAndReachTheEnds) {
  struct Case {
    std::uint32_t from;
    gui::Key key;
    std::uint32_t want;
  } cases[] = {
      {6, gui::Key::ArrowRight, 7}, {6, gui::Key::ArrowUp, 7}, {6, gui::Key::ArrowLeft, 5},
      {6, gui::Key::ArrowDown, 5},  {6, gui::Key::PageUp, 10}, {6, gui::Key::PageDown, 2},
      {6, gui::Key::Home, 1},       {6, gui::Key::End, 12},    {12, gui::Key::ArrowRight, 12},
      {1, gui::Key::ArrowLeft, 1},  {9, gui::Key::PageUp, 12}, {3, gui::Key::PageDown, 1},
  };
  for (const Case& c : cases) {
    // Every case gets a new context, so that a single Tab always goes to the slider and no focus
    // is left over from the case before.
    Headless h;
    std::uint32_t value = c.from;
    SliderChange change;
    Headless::Body body = [&](gui::Ui& ui) {
      // The last argument is the page step: 6 goes to 10 and to 2, while 9 and 3 would pass the
      // ends and stop at 12 and 1.
      change = int_slider(ui, value, 1, 12, Color32::from_rgb(200, 80, 60), test_theme(), 4);
    };
    h.frame(body);
    h.key(body, gui::Key::Tab);
    auto out = h.key(body, c.key);
    EXPECT_EQ(value, c.want) << c.from << " " << static_cast<int>(c.key);
    EXPECT_TRUE(change.keyed);
    EXPECT_FALSE(change.committed);
    auto discs = shapes_of<gui::CircleShape>(out);
    ASSERT_FALSE(discs.empty());
    // The same mapping as for the pointer, read backwards: a value of 7 puts the knob at 29 + 182
    // * 6 / 11, about 128.3. Checking it in the key's own frame shows that the value changes
    // before the knob is painted.
    EXPECT_NEAR(discs[0]->center.x, 29 + 182.0f * static_cast<float>(c.want - 1) / 11.0f, 1e-3f);
  }

  // Without the keyboard the slider leaves the keys to the page.
  Headless h;
  std::uint32_t value = 6;
  Headless::Body body = [&](gui::Ui& ui) {
    int_slider(ui, value, 1, 12, Color32::from_rgb(200, 80, 60), test_theme());
  };
  h.frame(body);
  // No Tab came before, so the slider does not have the keyboard and the value must stay at 6.
  h.key(body, gui::Key::ArrowRight);
  EXPECT_EQ(value, 6u);
}

TEST(IntSliderTest, EqualBoundsDrawTheKnobAtTheLeftInset) {
  Headless h;
  std::uint32_t value = 5;
  Headless::Body body = [&](gui::Ui& ui) {
    int_slider(ui, value, 5, 5, Color32::from_rgb(200, 80, 60), test_theme());
  };
  // The press is far to the right of the knob, yet with a single possible value neither the value
  // nor the knob may follow it. A position taken as a share of the range would divide by zero
  // here.
  auto out = h.press(body, {200, Headless::kArea.min.y + 12});
  EXPECT_EQ(value, 5u);
  auto discs = shapes_of<gui::CircleShape>(out);
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_EQ(discs[0]->center.x, Headless::kArea.min.x + kSliderInset);
  EXPECT_EQ(discs[0]->radius, 10.0f);  // pressed and hovered
}

TEST(IntSliderTest, KnobOutlinedOnlyInInkStyles) {
  for (ThemeStyle style : kAllThemeStyles) {
    Headless h;
    std::uint32_t value = 3;
    auto out = h.frame([&](gui::Ui& ui) {
      int_slider(ui, value, 1, 12, Color32::from_rgb(200, 80, 60), test_theme(style));
    });
    auto circles = shapes_of<gui::CircleShape>(out);
    auto segments = shapes_of<gui::LineSegmentShape>(out);
    // The first segment is the whole track, the second the filled part, which ends at the knob.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->stroke,
              gui::Stroke(3, mix_color(test_theme().surface, test_theme().muted, 0.35f)));
    // Knob at 29 + 182 * 2/11, radius 9 when neither hovered nor dragged.
    float knob_x = 29 + 182.0f * 2.0f / 11.0f;
    EXPECT_NEAR(segments[1]->points[1].x, knob_x, 1e-3f);
    // The styles expected to have an ink are written out here instead of being asked of style_ink,
    // so a change to that set shows up as a failure. The ink is dereferenced only under this
    // condition.
    bool ink = style == ThemeStyle::PencilArt || style == ThemeStyle::Editorial;
    ASSERT_EQ(circles.size(), ink ? 2u : 1u) << theme_style_name(style);
    EXPECT_EQ(circles[0]->radius, 9.0f);
    EXPECT_NEAR(circles[0]->center.x, knob_x, 1e-3f);
    if (ink) {
      // The outline is a second circle of the same radius, painted after the filled knob.
      EXPECT_EQ(circles[1]->stroke, gui::Stroke(1.5f, *style_ink(style)));
      EXPECT_EQ(circles[1]->radius, 9.0f);
    }
  }
}

// ---- switch_row ----

TEST(SwitchRowTest, ClickOnLabelOrTrackAndKeyboardToggle) {
  Headless h;
  bool on = false;
  bool toggled = false;
  Headless::Body body = [&](gui::Ui& ui) { toggled = switch_row(ui, "Sounds", on, test_theme()); };
  h.frame(body);
  // 17 below the top is the middle of the row, which is 34 high.
  float y = Headless::kArea.min.y + 17;

  // A click takes two frames, and the checks after it see the frame of the release.
  h.click(body, {30, y});  // on the label
  EXPECT_TRUE(on);
  EXPECT_TRUE(toggled);
  // The switch stays on, but the report of the change is gone a frame later.
  h.frame(body);
  EXPECT_FALSE(toggled);

  h.click(body, {210, y});  // on the track
  EXPECT_FALSE(on);
  EXPECT_TRUE(toggled);

  // Tab gives the row the keyboard; Space activates it.
  h.key(body, gui::Key::Tab);
  h.key(body, gui::Key::Space);
  EXPECT_TRUE(on);
  EXPECT_TRUE(toggled);

  // Below the row nothing toggles.
  h.click(body, {30, y + 30});
  // The click was at 147 and the row ends at 134. The row still has the keyboard from the Tab,
  // which must not make it answer clicks elsewhere.
  EXPECT_TRUE(on);
  EXPECT_FALSE(toggled);
}

TEST(SwitchRowTest, TrackAndKnobPerStyleAndAnimation) {
  for (ThemeStyle style : kAllThemeStyles) {
    SCOPED_TRACE(std::string(theme_style_name(style)));
    Headless h;
    bool on = false;
    Theme theme = test_theme(style);
    Headless::Body body = [&](gui::Ui& ui) { switch_row(ui, "Sounds", on, theme); };
    // Nothing has changed yet in the first frame, so the knob is at rest on the left and exact
    // positions can be compared.
    auto out = h.frame(body);

    auto rects = shapes_of<gui::RectShape>(out);
    auto circles = shapes_of<gui::CircleShape>(out);
    bool ink = style == ThemeStyle::PencilArt || style == ThemeStyle::Editorial;
    // Ink styles add one outline to the track and one to the knob, each as a shape of its own
    // after the fill; the fills themselves stay without a stroke in every style.
    ASSERT_EQ(rects.size(), ink ? 2u : 1u);
    ASSERT_EQ(circles.size(), ink ? 2u : 1u);
    // Row 20..220, 100..134: track from (184, 108) to (220, 126).
    const gui::RectShape* track = rects[0];
    EXPECT_EQ(track->rect, Rect::from_min_max({184, 108}, {220, 126}));
    EXPECT_EQ(track->corner_radius, gui::CornerRadius::same(9));
    EXPECT_EQ(track->fill, mix_color(theme.surface, theme.muted, 0.6f));
    EXPECT_TRUE(track->stroke.is_empty());
    // The knob rests half the track's height from its end: 184 + 9 = 193 when off, and 220 - 9 =
    // 211 when on.
    EXPECT_EQ(circles[0]->center, (Pos2{193, 117}));
    EXPECT_EQ(circles[0]->radius, 6.5f);
    EXPECT_EQ(circles[0]->fill, to_color32(theme.surface));
    EXPECT_TRUE(circles[0]->stroke.is_empty());
    if (ink) {
      EXPECT_EQ(rects[1]->stroke, gui::Stroke(1.4f, *style_ink(style)));
      EXPECT_EQ(rects[1]->stroke_kind, gui::StrokeKind::Outside);
      EXPECT_EQ(circles[1]->stroke, gui::Stroke(1.2f, *style_ink(style)));
    }

    // Switched on from elsewhere: the knob travels and settles at the right.
    on = true;
    // This frame lets the row notice the change and start its animation. The clock then jumps well
    // past the end, and the next frame paints the settled state; with the jump alone there would
    // be no start to measure from.
    h.frame(body);
    h.advance(5.0);
    out = h.frame(body);
    auto settled = shapes_of<gui::CircleShape>(out);
    EXPECT_EQ(settled[0]->center, (Pos2{211, 117}));
    // The off colour is mixed fully towards the accent. The expected value takes the same two
    // mixing steps, so it can be compared exactly.
    EXPECT_EQ(
        shapes_of<gui::RectShape>(out)[0]->fill,
        mix_color(mix_color(theme.surface, theme.muted, 0.6f), to_color32(theme.accent), 1.0f));
  }
}

// ---- icon_button ----

TEST(IconButtonTest, ColourHoverAndDistinctPlaces) {
  Headless h;
  Theme theme = test_theme();
  gui::Response left, right;
  Headless::Body body = [&](gui::Ui& ui) {
    // Both buttons show the same icon, so only their places can tell them apart; with a shared id
    // a click on one would count for the other as well.
    left = icon_button(ui, Rect::from_min_size({30, 150}, {28, 28}), Icon::Back, theme, false);
    right = icon_button(ui, Rect::from_min_size({80, 150}, {28, 28}), Icon::Back, theme, true);
  };
  auto out = h.frame(body);
  EXPECT_NE(left.id, right.id);
  auto segs = shapes_of<gui::LineSegmentShape>(out);
  // Each chevron is two segments, so 0 and 1 belong to the left button and 2 and 3 to the right,
  // selected one.
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0]->stroke.color, to_color32(theme.text_dim));
  EXPECT_EQ(segs[2]->stroke.color, to_color32(theme.text));
  // Centred on the caller's rectangle: the Back chevron's tip is at centre (-4, 0).
  EXPECT_EQ(segs[0]->points[1], (Pos2{40, 164}));

  // The centre of the left button: 30 + 14 and 150 + 14.
  out = h.move(body, {44, 164});
  EXPECT_TRUE(left.hovered);
  // Hovering gives an unselected icon the colour of a selected one.
  EXPECT_EQ(shapes_of<gui::LineSegmentShape>(out)[0]->stroke.color, to_color32(theme.text));
  EXPECT_EQ(out.platform_output.cursor_icon, gui::CursorIcon::PointingHand);

  h.press(body, {44, 164});
  h.release(body, {44, 164});
  EXPECT_TRUE(left.clicked);
  EXPECT_FALSE(right.clicked);
}

TEST(IconButtonTest, OnlyTheVisiblePartReacts) {
  Headless h;
  gui::Response r;
  Headless::Body body = [&](gui::Ui& ui) {
    // The button spans 40 to 68 but the clip ends at 50, which leaves 10 of its 28 visible.
    gui::Ui clipped = ui.new_child(gui::UiBuilder().clip(Rect::from_min_max({0, 0}, {50, 480})));
    r = icon_button(clipped, Rect::from_min_size({40, 150}, {28, 28}), Icon::Close, test_theme(),
                    false);
  };
  h.frame(body);
  // Inside the button's rectangle but past the clip, so it must not react; 45 is inside both.
  h.move(body, {60, 164});
  EXPECT_FALSE(r.hovered);
  h.move(body, {45, 164});
  EXPECT_TRUE(r.hovered);
}

// ---- text buttons ----

TEST(TextButtonTest, SizeAndColours) {
  Headless h;
  Theme theme = test_theme();
  gui::Response plain, tinted;
  Headless::Body body = [&](gui::Ui& ui) {
    plain = text_button(ui, "Sign out", theme, 14);
    tinted = tinted_text_button(ui, "Delete account", theme, 14);
  };
  auto out = h.frame(body);
  auto texts = shapes_of<gui::TextShape>(out);
  ASSERT_EQ(texts.size(), 2u);
  // The rectangle is the text plus 8 in width and 6 in height. With the centring checked below,
  // that makes a margin of 4 at each side and 3 above and below.
  for (auto [r, t] : {std::pair{plain.rect, texts[0]}, std::pair{tinted.rect, texts[1]}}) {
    EXPECT_NEAR(r.width(), t->galley->size().x + 8, 1e-4f);
    EXPECT_NEAR(r.height(), t->galley->size().y + 6, 1e-4f);
  }
  EXPECT_EQ(texts[0]->fallback_color, to_color32(theme.text));
  // Focus (200, 80, 60) at 0.85: 170, 68, 51 and alpha 217.
  EXPECT_EQ(texts[1]->fallback_color, Color32::from_rgba_premultiplied(170, 68, 51, 217));
  // Centred in its rectangle.
  EXPECT_EQ(texts[0]->pos + texts[0]->galley->size() * 0.5f, plain.rect.center());

  // The plain button changes to the accent under the pointer, the tinted one from its faded focus
  // colour to the full one. The texts found earlier belonged to the output replaced here, so they
  // are looked up anew.
  out = h.move(body, plain.rect.center());
  EXPECT_EQ(shapes_of<gui::TextShape>(out)[0]->fallback_color, to_color32(theme.accent));
  out = h.move(body, tinted.rect.center());
  EXPECT_EQ(shapes_of<gui::TextShape>(out)[1]->fallback_color, to_color32(theme.focus));
  EXPECT_EQ(out.platform_output.cursor_icon, gui::CursorIcon::PointingHand);
  h.press(body, tinted.rect.center());
  h.release(body, tinted.rect.center());
  EXPECT_TRUE(tinted.clicked);
  // Both results come from the release frame, so this shows that the click reached one button
  // only.
  EXPECT_FALSE(plain.clicked);
}

TEST(CenteredTextTest, BoxCentredAndShiftedByHalfTheSpacing) {
  Headless h;
  for (float spacing : {0.0f, 6.0f}) {
    auto out = h.frame([&](gui::Ui& ui) {
      gui::Painter p = ui.painter();
      paint_centered_text(p, "25:00", gui::FontId::proportional(40), Color32::kBlack, {180, 240},
                          spacing);
    });
    auto texts = shapes_of<gui::TextShape>(out);
    ASSERT_EQ(texts.size(), 1u);
    const gui::TextShape& t = *texts[0];
    Pos2 centre = t.pos + t.galley->size() * 0.5f;
    // With a spacing of 6 the box is centred at 183 instead of 180; without spacing it stays at
    // 180.
    EXPECT_NEAR(centre.x, 180 + spacing / 2, 1e-3f);
    EXPECT_NEAR(centre.y, 240, 1e-3f);
    // The text must stay on one line, or the height of the box and its centre would mean something
    // else.
    EXPECT_EQ(t.galley->rows.size(), 1u);
    EXPECT_EQ(t.galley->text(), "25:00");
  }
}

TEST(SectionHeadingTest, HeadingRowThenSpace) {
  Headless h;
  Theme theme = test_theme();
  float after_heading = 0, after_nothing = 0;
  auto out = h.frame([&](gui::Ui& ui) {
    section_heading(ui, "Timer", theme);
    after_heading = ui.next_widget_position().y;
  });
  // Lays out the same label in a plain row from the same starting point. The difference between
  // the two end positions is then the space the heading adds by itself, whatever the height of the
  // font.
  h.frame([&](gui::Ui& ui) {
    ui.horizontal([&](gui::Ui& row) { row.label(gui::RichText("Timer").size(16)); });
    after_nothing = ui.next_widget_position().y;
  });
  EXPECT_FLOAT_EQ(after_heading - after_nothing, 6.0f);
  auto texts = shapes_of<gui::TextShape>(out);
  ASSERT_EQ(texts.size(), 1u);
  // The reference row uses size 16 as well; with another size the difference above would include
  // the change in row height.
  EXPECT_EQ(texts[0]->galley->job.sections[0].format.font_id.size, 16.0f);
}

}  // namespace
}  // namespace quill::ui
