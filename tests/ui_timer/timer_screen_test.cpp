#include "ui/timer/timer_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/timer.h"
#include "gui/layers.h"
#include "gui/painter.h"
#include "gui/shape_compare.h"
#include "screen_harness.h"
#include "ui/kit/colors.h"

namespace quill::ui {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using testing::find_text;
using testing::fresh_state;
using ::testing::Not;
using testing::ScreenHarness;
using testing::test_epoch;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Pos2 kDial{180.0f, 218.0f};
constexpr Pos2 kPlay{180.0f, 378.0f};
constexpr Pos2 kRestart{120.0f, 378.0f};
constexpr Pos2 kSkip{240.0f, 378.0f};
constexpr Pos2 kReset{180.0f, 438.0f};
constexpr Pos2 kMute{240.0f, 438.0f};
constexpr Pos2 kGoalField{180.0f, 71.0f};

std::vector<gui::Shape> dial_shapes(ThemeStyle style, Phase phase, float p) {
  gui::GraphicLayers layers;
  gui::Painter painter(layers, nullptr, gui::LayerId::background());
  paint_dial(painter, default_theme_for_style(style), phase, kDial, p);
  return testing::flatten(layers.drain());
}

template <class T>
std::vector<T> of_kind(const std::vector<gui::Shape>& shapes) {
  std::vector<T> out;
  for (const gui::Shape& s : shapes) {
    if (const T* t = s.as<T>()) out.push_back(*t);
  }
  return out;
}

// Rectangles above the dial (the icons below it draw rectangles of their own).
std::vector<gui::RectShape> upper_rects(const std::vector<gui::Shape>& shapes) {
  std::vector<gui::RectShape> out;
  for (const auto& r : of_kind<gui::RectShape>(shapes)) {
    if (r.rect.max.y < 100.0f) out.push_back(r);
  }
  return out;
}

std::vector<const gui::TextShape*> text_shapes(const std::vector<gui::Shape>& shapes) {
  std::vector<const gui::TextShape*> out;
  for (const gui::Shape& s : shapes) {
    if (const auto* t = s.as<gui::TextShape>()) out.push_back(t);
  }
  return out;
}

void expect_near(Pos2 a, Pos2 b, float tolerance = 0.01f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(TimeText, RoundsHalfAwayFromZeroAndNeverGoesNegative) {
  struct Case {
    float seconds;
    const char* text;
  };
  const Case cases[] = {{59.5f, "01:00"}, {59.4f, "00:59"},   {0.5f, "00:01"},    {0.49f, "00:00"},
                        {-3.0f, "00:00"}, {1500.0f, "25:00"}, {6000.0f, "100:00"}};
  for (const Case& c : cases) EXPECT_EQ(format_time_left(c.seconds), c.text) << c.seconds;
}

TEST(TimeText, SixSlotsOfAHundredMinutesAreCentred) {
  const auto slots = time_text_slots("100:00", 180.0f);
  ASSERT_EQ(slots.size(), 6u);
  float total = 0;
  for (const TimeSlot& s : slots) total += s.width;
  EXPECT_FLOAT_EQ(total, 175.0f);
  EXPECT_FLOAT_EQ(slots[0].center_x, 180.0f - 87.5f + 15.5f);
  EXPECT_EQ(slots[3].character, ":");
  EXPECT_FLOAT_EQ(slots[3].width, 20.0f);
  EXPECT_FLOAT_EQ(slots[3].center_x, 180.0f - 87.5f + 93.0f + 10.0f);
  EXPECT_FLOAT_EQ(slots[5].center_x, 180.0f + 87.5f - 15.5f);
}

TEST(TimeText, AHundredMinuteRoundIsDrawnInItsSlotsOnTheScreen) {
  AppState state = fresh_state();
  state.config.focus_min = 100;
  state.remaining = round_length(state.config, Phase::Focus);
  ScreenHarness screen;
  screen.frame(state, test_epoch());
  const auto slots = time_text_slots("100:00", 180.0f);
  std::vector<float> drawn;
  for (const gui::Shape& s : screen.shapes()) {
    const auto* t = s.as<gui::TextShape>();
    if (!t || t->galley->job.sections.empty() ||
        t->galley->job.sections[0].format.font_id.size != 54.0f) {
      continue;
    }
    const gui::Rect box = t->galley->rect.translate(t->pos);
    EXPECT_NEAR(box.center().y, kDial.y - 10.0f, 0.01f);
    drawn.push_back(box.center().x);
  }
  ASSERT_EQ(drawn.size(), slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_NEAR(drawn[i], slots[i].center_x, 0.01f);
}

TEST(Progress, PastTheDeadlineIsZeroAndALongRemainderIsCapped) {
  AppState state = fresh_state();
  const Instant now = test_epoch();
  state.running = true;
  state.deadline = now - 2s;
  EXPECT_EQ(time_left(state, now), Duration::zero());
  EXPECT_EQ(round_progress(seconds_f32(time_left(state, now)), 1500.0f), 0.0f);
  // Settings lowered below what is left of an untouched round.
  EXPECT_EQ(round_progress(1500.0f, 600.0f), 1.0f);
  EXPECT_FLOAT_EQ(seconds_f32(1500ms), 1.5f);
  EXPECT_FLOAT_EQ(progress_start_angle(1.0f), -kPi / 2.0f);
  EXPECT_FLOAT_EQ(progress_start_angle(0.0f), 3.0f * kPi / 2.0f);
}

TEST(Progress, TheDialStepsByAtMostAQuarterPixelOnTheHalfSecondGrid) {
  struct Case {
    float left, round, ppp, drawn;
  };
  const Case cases[] = {
      // 25 minutes at 1x: half-second steps, rounded up, so a round starts full and ends empty.
      {1499.7f, 1500, 1, 1500.0f},
      {1499.5f, 1500, 1, 1499.5f},
      {1499.2f, 1500, 1, 1499.5f},
      {1234.0f, 1500, 1, 1234.0f},
      {0.01f, 1500, 1, 0.5f},
      {0.0f, 1500, 1, 0.0f},
      // Twice the pixels, quarter seconds; a 5-minute round at 1x, tenths.
      {1499.7f, 1500, 2, 1499.75f},
      {299.87f, 300, 1, 299.9f},
      // Quicker dials, and rounds of no length, are drawn for the exact time.
      {119.97f, 120, 1, 119.97f},
      {299.87f, 300, 3, 299.87f},
      {0.3f, 0, 1, 0.3f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(dial_seconds_left(c.left, c.round, c.ppp), c.drawn)
        << c.left << " of " << c.round << " at " << c.ppp << "x";
  }
}

TEST(Progress, ARoundPastItsDeadlineShowsZeroAndNoArc) {
  AppState state = fresh_state();
  const Instant now = test_epoch();
  state.running = true;
  state.deadline = now - 2s;
  ScreenHarness screen;
  screen.frame(state, now);
  const auto texts = testing::texts_of(screen.shapes());
  EXPECT_THAT(texts, Contains(":"));
  EXPECT_THAT(texts, Not(Contains("1")));
  // Only the grey track: no path in the phase colour.
  const gui::Color32 focus = to_color32(screen.theme().focus);
  for (const auto& path : of_kind<gui::PathShape>(screen.shapes())) {
    EXPECT_NE(path.stroke.color, focus);
  }
}

TEST(Dial, StandardArcIsAClosedCircleAtTheStartAndOpenBelow) {
  auto full = of_kind<gui::PathShape>(dial_shapes(ThemeStyle::Standard, Phase::Focus, 1.0f));
  ASSERT_EQ(full.size(), 2u);
  for (const auto& path : full) {
    EXPECT_TRUE(path.closed);
    EXPECT_EQ(path.points.size(), 180u);
    EXPECT_EQ(path.stroke.width, 9.0f);
  }
  auto half = of_kind<gui::PathShape>(dial_shapes(ThemeStyle::Standard, Phase::Focus, 0.5f));
  ASSERT_EQ(half.size(), 2u);
  EXPECT_FALSE(half[1].closed);
  EXPECT_EQ(half[1].points.size(), 91u);
  expect_near(half[1].points.front(), kDial + Vec2{0, 108});
  expect_near(half[1].points.back(), kDial + Vec2{0, -108});
  // A sliver still gets one segment.
  auto sliver = of_kind<gui::PathShape>(dial_shapes(ThemeStyle::Standard, Phase::Focus, 0.001f));
  ASSERT_EQ(sliver.size(), 2u);
  EXPECT_EQ(sliver[1].points.size(), 2u);
  EXPECT_EQ(of_kind<gui::PathShape>(dial_shapes(ThemeStyle::Standard, Phase::Focus, 0.0f)).size(),
            1u);
}

TEST(Dial, EditorialTicksOnlyWhileTheRoundRuns) {
  for (float p : {0.0f, 1.0f}) {
    EXPECT_TRUE(
        of_kind<gui::LineSegmentShape>(dial_shapes(ThemeStyle::Editorial, Phase::Focus, p)).empty())
        << p;
  }
  auto full = of_kind<gui::PathShape>(dial_shapes(ThemeStyle::Editorial, Phase::Focus, 1.0f));
  ASSERT_EQ(full.size(), 2u);
  EXPECT_TRUE(full[1].closed);
  EXPECT_EQ(of_kind<gui::PathShape>(dial_shapes(ThemeStyle::Editorial, Phase::Focus, 0.0f)).size(),
            1u);

  // A quarter left: the moving tick stands at 9 o'clock.
  auto ticks =
      of_kind<gui::LineSegmentShape>(dial_shapes(ThemeStyle::Editorial, Phase::Focus, 0.25f));
  ASSERT_EQ(ticks.size(), 2u);
  expect_near(ticks[0].points[0], kDial + Vec2{0, -102});
  expect_near(ticks[0].points[1], kDial + Vec2{0, -114});
  expect_near(ticks[1].points[0], kDial + Vec2{-102, 0}, 0.001f * 114);
  expect_near(ticks[1].points[1], kDial + Vec2{-114, 0}, 0.001f * 114);
  EXPECT_EQ(ticks[0].stroke, gui::Stroke(2.0f, EDITORIAL_INK));
  EXPECT_EQ(
      of_kind<gui::CircleShape>(dial_shapes(ThemeStyle::Editorial, Phase::Focus, 0.25f)).size(),
      2u);
}

TEST(Dial, SketchAtZeroShowsOnlyItsTwoGreyRings) {
  const Theme theme = default_theme_for_style(ThemeStyle::Sketch);
  const gui::Color32 grey = mix_color(theme.background, theme.muted, 0.5f);
  auto shapes = dial_shapes(ThemeStyle::Sketch, Phase::ShortBreak, 0.0f);
  ASSERT_FALSE(shapes.empty());
  for (const gui::Shape& s : shapes) {
    const auto* path = s.as<gui::PathShape>();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->stroke.width, 1.0f);
    EXPECT_EQ(path->stroke.color, grey);
  }

  // Running: band, progress line and two knobs, one on the wobbly circle at 12 o'clock.
  auto knobs = of_kind<gui::CircleShape>(dial_shapes(ThemeStyle::Sketch, Phase::Focus, 0.5f));
  ASSERT_EQ(knobs.size(), 4u);
  expect_near(knobs[0].center, kDial + Vec2{0, -107.885f}, 0.002f);
  EXPECT_EQ(knobs[0].radius, 6.5f);
  EXPECT_EQ(knobs[1].radius, 4.5f);
  EXPECT_EQ(knobs[1].fill, to_color32(theme.focus));
  // The knob at the start of the part still to run: 6 o'clock for a half round.
  EXPECT_NEAR(knobs[2].center.x, kDial.x, 0.01f);
  EXPECT_GT(knobs[2].center.y, kDial.y + 100.0f);
}

TEST(Dial, PencilFlowerSitsAtTwelveAtTheStartAndTheEnd) {
  const Theme theme = default_theme_for_style(ThemeStyle::PencilArt);
  for (float p : {1.0f, 0.0f}) {
    auto shapes = dial_shapes(ThemeStyle::PencilArt, Phase::Focus, p);
    auto circles = of_kind<gui::CircleShape>(shapes);
    ASSERT_EQ(circles.size(), 1u) << p;
    EXPECT_EQ(circles[0].radius, 4.8f);
    expect_near(circles[0].center, kDial + Vec2{0, -111}, 0.001f);
    bool has_arc = false;
    for (const auto& path : of_kind<gui::PathShape>(shapes)) {
      has_arc |= path.stroke.width == 9.0f && path.stroke.color == to_color32(theme.focus);
    }
    EXPECT_EQ(has_arc, p > 0.0f) << p;
  }
  // Hatching covers the part already run: none at the start of a round.
  auto start = dial_shapes(ThemeStyle::PencilArt, Phase::Focus, 1.0f);
  for (const auto& seg : of_kind<gui::LineSegmentShape>(start)) {
    EXPECT_NE(seg.stroke.color, scale_color(PENCIL_INK, 0.75f));
  }
  auto end = dial_shapes(ThemeStyle::PencilArt, Phase::Focus, 0.0f);
  int hatches = 0;
  for (const auto& seg : of_kind<gui::LineSegmentShape>(end)) {
    hatches += seg.stroke.color == gui::Color32::from_rgba_premultiplied(0x0c, 0x0b, 0x0f, 0xbf);
  }
  // floor(2 pi / 0.055) + floor(2 pi / 0.11).
  EXPECT_EQ(hatches, 114 + 57);
}

TEST(PencilDecorations, InkStrokesStayWithinTheirRadiiAndOrder) {
  gui::GraphicLayers layers;
  gui::Painter painter(layers, nullptr, gui::LayerId::background());
  const gui::Stroke stroke(1.0f, PENCIL_INK);
  ink_strokes_along_arc(painter, stroke, 3, kDial, 100.0f, 120.0f, 0.0f, 1.0f, 0.3f, 0.0f);
  ink_strokes_along_arc(painter, stroke, 3, kDial, 100.0f, 120.0f, 1.0f, 0.0f, 0.3f, 0.0f);
  auto segs = of_kind<gui::LineSegmentShape>(testing::flatten(layers.drain()));
  ASSERT_EQ(segs.size(), 3u);  // floor(1 / 0.3); a backward arc draws none
  for (std::size_t i = 0; i < segs.size(); ++i) {
    EXPECT_NEAR(gui::distance(segs[i].points[0], kDial), 100.0f, 0.001f);
    const float outer = gui::distance(segs[i].points[1], kDial);
    EXPECT_GE(outer, 115.0f - 0.001f);
    EXPECT_LE(outer, 120.0f + 0.001f);
    // Each stroke stays within 0.3 steps of the middle of its own step.
    const Vec2 d = segs[i].points[0] - kDial;
    const float theta = std::atan2(d.y, d.x);
    EXPECT_NEAR(theta, 0.3f * (static_cast<float>(i) + 0.5f), 0.3f * 0.3f + 1e-4f);
  }
}

TEST(PencilDecorations, FlowerRingAndScribbleShapes) {
  gui::GraphicLayers layers;
  gui::Painter painter(layers, nullptr, gui::LayerId::background());
  const Pos2 q{50, 50};
  paint_flower(painter, gui::Color32::kRed, gui::Color32::kTransparent, q, 0.0f);
  ink_double_ring(painter, PENCIL_INK, 1, q, 20.0f, 0.0f);
  auto shapes = testing::flatten(layers.drain());
  auto polygons = of_kind<gui::PathShape>(shapes);
  ASSERT_EQ(polygons.size(), 6u);  // five petals and the stem; a zero-width ring draws nothing
  // First petal: 31 long at 197 degrees, its tip at q + 31 u.
  expect_near(polygons[0].points[2], q + Vec2::angled(197.0f * kPi / 180.0f) * 31.0f, 1e-3f);
  for (const auto& p : polygons) {
    EXPECT_TRUE(p.closed);
    EXPECT_EQ(p.stroke.width, 0.0f);  // a transparent ink gives no outline
  }
  EXPECT_EQ(polygons[5].points.size(), 4u);
  EXPECT_EQ(of_kind<gui::CircleShape>(shapes).size(), 1u);

  ink_double_ring(painter, PENCIL_INK, 1, q, 20.0f, 2.0f);
  wavy_strokes(painter, PENCIL_INK, 11, 100.0f, 200.0f, 170.0f);
  auto lines = of_kind<gui::PathShape>(testing::flatten(layers.drain()));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].points.size(), 121u);
  EXPECT_EQ(lines[1].stroke.width, 0.55f * 2.0f);
  for (std::size_t i = 2; i < 7; ++i) {
    EXPECT_EQ(lines[i].points.size(), 25u);
    EXPECT_NEAR(lines[i].points[0].y, 200.0f + 2.6f * static_cast<float>(i - 2), 0.71f);
    // Around 170 wide, about x = 100.
    const float half = (lines[i].points.back().x - lines[i].points.front().x) / 2.0f;
    EXPECT_NEAR(half, 85.0f * (1.0f - 0.13f * std::abs(static_cast<float>(i - 2) - 1.5f)), 9.01f);
  }
}

TEST(Labels, PhaseNamesAndRoundCounterText) {
  EXPECT_EQ(phase_label_text(Phase::ShortBreak, ThemeStyle::Sketch), "SHORT BREAK");
  EXPECT_EQ(phase_label_text(Phase::LongBreak, ThemeStyle::Editorial), "Long break");
  EXPECT_EQ(phase_label_text(Phase::Focus, ThemeStyle::Editorial), "Focus");
  EXPECT_EQ(round_counter_hover_text(2, 4, 3), "Round 2 of 4 \u00b7 3 focus sessions today");
}

class TimerScreenFrames : public ::testing::Test {
 protected:
  void SetUp() override { screen.frame(state, now); }

  AppState state = fresh_state();
  Instant now = test_epoch();
  ScreenHarness screen;
};

// A goal longer than its field, reached by Tab: at Home and at End the caret and the glyphs keep
// clear of the keyboard's ring (which stands outside the field's 28..332), and once the field
// lets go the goal shows from its start.
TEST_F(TimerScreenFrames, ALongGoalKeepsItsTextAndCaretInsideTheField) {
  state.goal = "Finish the chapter on the river crossing and send it to the editor today";
  screen.frame(state, now);
  screen.frame(state, now, test::key_tap(gui::Key::Tab));
  screen.frame(state, now);
  ASSERT_TRUE(screen.ctx().text_field_focused());
  const gui::Stroke caret = screen.ctx().style()->visuals.text_cursor.stroke;
  for (gui::Key k : {gui::Key::Home, gui::Key::End}) {
    SCOPED_TRACE(static_cast<int>(k));
    // The frame of the key; the caret is drawn at once (its blink starts over on a move).
    const gui::FrameOutput& out = screen.frame(state, now, test::key_tap(k));
    std::optional<float> caret_x;
    std::optional<gui::Rect> clip;
    for (const gui::ClippedShape& c : out.shapes) {
      if (const auto* l = c.shape.as<gui::LineSegmentShape>(); l && l->stroke == caret) {
        caret_x = l->points[0].x;
      }
      if (const auto* t = c.shape.as<gui::TextShape>(); t && t->galley->job.text == state.goal) {
        clip = c.clip_rect;
      }
    }
    ASSERT_TRUE(caret_x && clip);
    EXPECT_GE(*caret_x, 28 + 4);
    EXPECT_LE(*caret_x, 332 - 4);
    EXPECT_GE(clip->min.x, 28 + 4);
    EXPECT_LE(clip->max.x, 332 - 4);
  }
  screen.frame(state, now, test::key_tap(gui::Key::Escape));
  screen.frame(state, now);
  const gui::TextShape* goal = nullptr;
  for (const auto& shape : screen.shapes()) {
    if (const auto* t = shape.as<gui::TextShape>(); t && t->galley->job.text == state.goal)
      goal = t;
  }
  ASSERT_NE(goal, nullptr);
  EXPECT_GE(goal->pos.x, 28 + 4);
  EXPECT_LE(goal->pos.x, 28 + 8);
}

TEST_F(TimerScreenFrames, PlayButtonStartsAndPauses) {
  screen.click(state, now, kPlay);
  EXPECT_TRUE(state.running);
  EXPECT_EQ(state.deadline, now + 25min);
  EXPECT_EQ(screen.output().platform_output.cursor_icon, gui::CursorIcon::PointingHand);
  screen.click(state, now + 10s, kPlay);
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.remaining, 25min - 10s);
}

bool same_picture(const std::vector<gui::Shape>& a, const std::vector<gui::Shape>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!gui::same_shape(a[i], b[i])) return false;
  }
  return true;
}

// While the time runs, the screen asks for its next frame for the moment its clock text or dial
// next looks different: a frame 2 ms before that moment draws what the last one drew, the frame
// at that moment draws something new. Followed through several changes from two starting points
// (one near the end of the round), in each style, at 1x and 2x, for long and short rounds. A
// dial that moves by more than a quarter pixel in a tenth of a second asks every tenth.
TEST_F(TimerScreenFrames, ARunningTimerAsksToBeDrawnWhenItsClockOrDialNextChangesAndNoSooner) {
  struct Case {
    ThemeStyle style;
    float ppp;
    std::uint32_t minutes;
    bool stepped;  // the dial moves in steps
  };
  const Case cases[] = {
      {ThemeStyle::Standard, 1, 25, true},  {ThemeStyle::Standard, 2, 25, true},
      {ThemeStyle::Standard, 1, 5, true},   {ThemeStyle::Standard, 2, 5, false},
      {ThemeStyle::PencilArt, 1, 25, true}, {ThemeStyle::Sketch, 2, 25, true},
      {ThemeStyle::Editorial, 1, 5, true},
  };
  for (const Case& c : cases) {
    for (const Duration run_before :
         {Duration(300ms), Duration(std::chrono::minutes(c.minutes)) - Duration(1700ms)}) {
      SCOPED_TRACE(::testing::Message() << theme_style_name(c.style) << " " << c.ppp << "x "
                                        << c.minutes << " min, " << run_before.count() << " ns in");
      ScreenHarness s(default_theme_for_style(c.style));
      s.set_pixels_per_point(c.ppp);
      AppState st = fresh_state();
      st.config.focus_min = c.minutes;
      set_up_round(st, Phase::Focus);
      toggle_running(st, now, testing::test_today());
      Instant t = now + run_before;
      for (int change = 0; change < 6 && st.deadline && t < *st.deadline; ++change) {
        const auto asked = s.frame(st, t).repaint_after;
        ASSERT_TRUE(asked.has_value()) << "change " << change;
        const Duration wait = std::chrono::duration_cast<Duration>(*asked);
        if (!c.stepped) {
          EXPECT_EQ(wait, Duration(101ms));
          break;
        }
        EXPECT_GE(wait, 2ms);
        EXPECT_LE(wait, 1001ms);
        const std::vector<gui::Shape> drawn = s.shapes();
        s.frame(st, t + wait - 2ms);
        EXPECT_TRUE(same_picture(s.shapes(), drawn)) << "nothing changes before, change " << change;
        s.frame(st, t + wait);
        EXPECT_FALSE(same_picture(s.shapes(), drawn))
            << "something changes then, change " << change;
        t += wait;
      }
    }
  }
}

TEST(TimeShown, NextChangeOfTheClockTextAndTheDial) {
  struct Case {
    Duration left;
    std::chrono::minutes round;
    float ppp;
    std::optional<Duration> next;
  };
  const Case cases[] = {
      // 25 min at 1x: the dial steps by halves, so every half second one of the two changes.
      {1500s, 25min, 1, 500ms + 1ms},
      {1499700ms, 25min, 1, 200ms + 1ms},  // "25:00" until 1499.5
      {1499200ms, 25min, 1, 200ms + 1ms},  // the dial's step at 1499.0
      // 25 min at 2x: quarters.
      {1499900ms, 25min, 2, 150ms + 1ms},
      // 5 min at 1x: tenths.
      {299950ms, 5min, 1, 50ms + 1ms},
      // 5 min at 2x: the dial moves every frame; a tenth of a second.
      {299950ms, 5min, 2, 100ms + 1ms},
      // The last half second: "00:00" already, the dial still has a step to go.
      {400ms, 25min, 1, 400ms + 1ms},
      {Duration::zero(), 25min, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(until_time_shows_change(c.left, c.round, c.ppp), c.next)
        << c.left.count() << " ns of " << c.round.count() << " min at " << c.ppp << "x";
  }
}

TEST_F(TimerScreenFrames, SpaceTogglesOnlyWhileNoFieldHasTheKeyboard) {
  screen.press_space(state, now);
  EXPECT_TRUE(state.running);
  screen.press_space(state, now + 1s);
  EXPECT_FALSE(state.running);

  screen.click(state, now, kGoalField);
  ASSERT_TRUE(screen.ctx().wants_keyboard_input());
  screen.press_space(state, now);
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.goal, " ");
}

TEST_F(TimerScreenFrames, SpaceStaysTheTimersWhileAButtonHasTheKeyboard) {
  screen.click(state, now, kPlay);
  ASSERT_TRUE(state.running);
  // Tab through the goal field to restart: Space pauses and does not restart.
  for (int i = 0; i < 2; ++i) {
    screen.frame(state, now, {gui::event::Key{gui::Key::Tab, true, false, {}}});
  }
  ASSERT_TRUE(screen.ctx().wants_keyboard_input());
  screen.press_space(state, now + 10s);
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.remaining, 25min - 10s);
  // Enter is the focused button's.
  screen.frame(state, now + 10s, {gui::event::Key{gui::Key::Enter, true, false, {}}});
  EXPECT_EQ(state.remaining, 25min);
}

TEST_F(TimerScreenFrames, ButtonsSkipRestartResetAndMute) {
  state.goal = "Write";
  screen.click(state, now, kPlay);
  ASSERT_TRUE(state.running);
  // Skip on a running focus round: goal cleared, the break starts running.
  screen.click(state, now + 5s, kSkip);
  EXPECT_EQ(state.phase, Phase::ShortBreak);
  EXPECT_TRUE(state.running);
  EXPECT_EQ(state.goal, "");

  // Restart: the same break, set up anew and paused.
  screen.click(state, now + 20s, kRestart);
  EXPECT_EQ(state.phase, Phase::ShortBreak);
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.remaining, 5min);

  // Skip on a paused break: the next focus round stays paused.
  state.goal = "Kept";
  screen.click(state, now + 30s, kSkip);
  EXPECT_EQ(state.phase, Phase::Focus);
  EXPECT_EQ(state.round, 2u);
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.goal, "Kept");

  screen.click(state, now + 40s, kReset);
  EXPECT_EQ(state.round, 1u);
  EXPECT_EQ(state.goal, "");
  EXPECT_EQ(state.phase, Phase::Focus);

  screen.click(state, now, kMute);
  EXPECT_TRUE(state.config.muted);
  screen.hover(state, now, kMute);
  EXPECT_NE(find_text(screen.shapes(), "Unmute"), nullptr);
}

// The controls' rectangles, pinned at their edges: a point just inside each edge reaches the
// button (its hover text shows), a point just outside does not.
TEST_F(TimerScreenFrames, ControlButtonsCoverExactlyTheirRectangles) {
  struct Button {
    Pos2 centre;
    gui::Vec2 size;
    const char* hover_text;
  } buttons[] = {{kRestart, {32, 32}, "Restart this round"},
                 {kSkip, {32, 32}, "Skip to the next round"},
                 {kMute, {32, 32}, "Mute"},
                 {kReset, {52, 26}, "Back to round 1"}};
  for (const Button& b : buttons) {
    const float hx = b.size.x / 2, hy = b.size.y / 2;
    for (float inset : {1.0f, -1.0f}) {
      const bool inside = inset > 0;
      for (gui::Vec2 d : {gui::Vec2{-(hx - inset), 0}, gui::Vec2{hx - inset, 0},
                          gui::Vec2{0, -(hy - inset)}, gui::Vec2{0, hy - inset}}) {
        screen.hover(state, now, b.centre + d);
        EXPECT_EQ(find_text(screen.shapes(), b.hover_text) != nullptr, inside)
            << b.hover_text << " at offset " << d.x << "," << d.y;
        screen.frame(state, now, {gui::event::PointerGone{}});
      }
    }
  }
}

TEST_F(TimerScreenFrames, RoundCounterShowsTodaysSessionsOnHover) {
  state.round = 2;
  state.history.days[testing::test_today()]["this-device"] = {3, 75};
  screen.frame(state, now);
  EXPECT_NE(find_text(screen.shapes(), "2/4"), nullptr);
  const auto* sessions = find_text(screen.shapes(), "(3)");
  ASSERT_NE(sessions, nullptr);
  EXPECT_NEAR(sessions->pos.y + sessions->galley->size().y, 445.0f, 0.01f);
  screen.hover(state, now, sessions->pos + Vec2{1, 3});
  EXPECT_NE(find_text(screen.shapes(), "Round 2 of 4 \u00b7 3 focus sessions today"), nullptr);
}

TEST_F(TimerScreenFrames, GoalRowShowsTheHintInFocusAndNothingInAnEmptyBreak) {
  screen.frame(state, now);
  EXPECT_NE(find_text(screen.shapes(), "Goal for current focus round"), nullptr);
  state.phase = Phase::LongBreak;
  screen.frame(state, now);
  EXPECT_TRUE(upper_rects(screen.shapes()).empty());
  for (const auto* t : text_shapes(screen.shapes())) EXPECT_GT(t->pos.y, 90.0f);
}

TEST_F(TimerScreenFrames, InstallingBannerIsTextOnly) {
  state.update_state = update::Installing{Release{"2.0.0", "", std::nullopt}};
  screen.frame(state, now);
  const auto* text = find_text(screen.shapes(), "Updating to 2.0.0\u2026");
  ASSERT_NE(text, nullptr);
  const gui::Rect box = text->galley->rect.translate(text->pos);
  EXPECT_NEAR(box.center().x, 180.0f, 0.01f);
  EXPECT_NEAR(box.center().y, 49.0f, 0.01f);
  EXPECT_TRUE(upper_rects(screen.shapes()).empty());
  screen.hover(state, now, box.center());
  EXPECT_EQ(find_text(screen.shapes(), "Install the new version and restart"), nullptr);
  EXPECT_EQ(screen.output().platform_output.cursor_icon, gui::CursorIcon::Default);
}

TEST_F(TimerScreenFrames, UpdateButtonRequestsTheInstall) {
  state.update_state = update::Available{Release{"2.0.0", "", std::nullopt}};
  screen.frame(state, now);
  auto rects = upper_rects(screen.shapes());
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect.min.y, 40.0f);
  EXPECT_EQ(rects[0].rect.max.y, 58.0f);
  const auto* text = find_text(screen.shapes(), "Version 2.0.0 is available");
  ASSERT_NE(text, nullptr);
  // Text, 8 points, button: one row centred on the screen.
  EXPECT_NEAR(rects[0].rect.min.x - text->pos.x - text->galley->size().x, 8.0f, 0.01f);
  EXPECT_NEAR((text->pos.x + rects[0].rect.max.x) / 2.0f, 180.0f, 0.01f);
  screen.click(state, now, rects[0].rect.center());
  EXPECT_TRUE(state.install_requested);
}

}  // namespace
}  // namespace quill::ui
