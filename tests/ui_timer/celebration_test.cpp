/*
 * Checks the celebration that follows ticking off a goal, first through functions that take
 * elapsed seconds and return ramps, points or particles, then through whole frames whose drawn
 * shapes are searched for the expected marks, texts and colours. The frame tests share a fixture
 * holding one app state, a fixed start instant and a screen harness. Drawing a frame or clicking
 * can change that state, so the order of frames within a test matters. A last test paints single
 * particles straight into a painter, style by style.
 */
#include "ui/timer/celebration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/timer.h"
#include "gui/layers.h"
#include "gui/painter.h"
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
using testing::test_today;

// The explicit cast is needed because a duration in float seconds does not convert implicitly to a
// clock duration with an integer count.
Instant at_seconds(Instant start, float t) {
  return start + std::chrono::duration_cast<Duration>(std::chrono::duration<float>(t));
}

void expect_near_point(Pos2 a, Pos2 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(CelebrationTiming, RampsAndTheCheckMarkAndCircleTimeline) {
  EXPECT_EQ(celebration_time(std::nullopt, test_epoch()), 0.0f);
  // An instant one second in the future must give 0, not -1, so the animation cannot start from a
  // negative time.
  EXPECT_EQ(celebration_time(test_epoch() + 1s, test_epoch()), 0.0f);
  EXPECT_FLOAT_EQ(celebration_time(test_epoch(), test_epoch() + 1500ms), 1.5f);
  EXPECT_EQ(ramp(0.2f, 0.3f, 0.85f), 0.0f);
  // Halfway: (0.575 - 0.3) / (0.85 - 0.3) = 0.275 / 0.55 = 0.5. Outside the two limits the ramp is
  // held at 0 or 1.
  EXPECT_FLOAT_EQ(ramp(0.575f, 0.3f, 0.85f), 0.5f);
  EXPECT_EQ(ramp(0.85f, 0.3f, 0.85f), 1.0f);

  const Pos2 b{100, 50};
  EXPECT_TRUE(check_mark_points(b, 0.0f).empty());
  // Short leg two thirds drawn, no long leg yet.
  auto early = check_mark_points(b, 0.05f);
  ASSERT_EQ(early.size(), 2u);
  // The short leg runs from offset (-6.5, 0.5) to (-2, 5), which is 4.5 on both axes. The tip
  // expected here is therefore at offset (-3.8, 3.2).
  expect_near_point(early[1], b + Vec2{-6.5f + 4.5f * 0.6f, 0.5f + 4.5f * 0.6f});
  auto done = check_mark_points(b, 0.25f);
  ASSERT_EQ(done.size(), 3u);
  expect_near_point(done[1], b + Vec2{-2, 5});
  expect_near_point(done[2], b + Vec2{7, -5.5f});
  // Once complete at 0.25 s the mark holds its shape, so a late frame gets exactly the same
  // points.
  EXPECT_EQ(check_mark_points(b, 3.0f), done);

  EXPECT_FALSE(expanding_circle(0.0f));
  auto circle = expanding_circle(0.25f);
  ASSERT_TRUE(circle);
  // At 0.25 s the circle is halfway through its 0.5 s. The growth slows towards the end: 1 - 0.5³
  // = 0.875 of the 26 units is covered, giving a radius of 14 + 22.75 = 36.75.
  EXPECT_FLOAT_EQ(circle->radius, 14.0f + 26.0f * (1.0f - 0.125f));
  EXPECT_FLOAT_EQ(circle->width, 1.5f);
  EXPECT_FALSE(expanding_circle(0.5f));
}

TEST(CelebrationTiming, MessagesAndTickGreen) {
  // A count of 0 is worded like a count of 1, so the message never reads "0 goals".
  EXPECT_EQ(goals_done_message(0), "First goal of the day!");
  EXPECT_EQ(goals_done_message(1), "First goal of the day!");
  EXPECT_EQ(goals_done_message(2), "2 goals done today!");
  Theme dark = default_theme_for_style(ThemeStyle::Standard);
  // Changing just the surface colour is enough to switch the green: the lighter shade goes on a
  // dark surface, the deeper one on a light surface.
  dark.surface = {20, 20, 20, 255};
  EXPECT_EQ(tick_green(dark), gui::Color32::from_rgb(0x22, 0xc5, 0x5e));
  dark.surface = {240, 240, 240, 255};
  EXPECT_EQ(tick_green(dark), gui::Color32::from_rgb(0x16, 0xa3, 0x4a));
}

TEST(Burst, ParticlesAreAFunctionOfTimeAlone) {
  const Pos2 b{100, 72}, from{130, 73}, to{250, 73};
  // 0.049 s is just short of the first release at 0.05 s, which pins the start of the burst from
  // both sides.
  EXPECT_TRUE(burst_particles(0.049f, b, from, to).empty());
  auto first = burst_particles(0.05f, b, from, to);
  // Every even particle leaves the box at 0.05 s; the odd ones wait for the strike.
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(first[0].index, 0);
  // At the moment of release no time has passed for the particle, so it sits exactly on the box
  // centre with full fade.
  EXPECT_EQ(first[0].pos, b);
  EXPECT_EQ(first[0].fade, 1.0f);
  for (const auto& p : first) EXPECT_EQ(p.index % 2, 0);

  auto a = burst_particles(1.1f, b, from, to);
  // A second call with the same arguments must agree exactly. Any hidden random state or stored
  // step between calls would make the particles jump from frame to frame.
  auto again = burst_particles(1.1f, b, from, to);
  ASSERT_EQ(a.size(), again.size());
  bool any_odd = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].pos, again[i].pos);
    EXPECT_EQ(a[i].turn, again[i].turn);
    EXPECT_GE(a[i].size, 3.0f);
    EXPECT_LE(a[i].size, 6.0f);
    any_odd |= a[i].index % 2 == 1;
  }
  EXPECT_TRUE(any_odd);
  EXPECT_TRUE(burst_particles(2.35f, b, from, to).empty());
}

TEST(Burst, ShapeOutlines) {
  const Pos2 p{0, 0};
  auto strip = strip_points(p, 1.0f, 0.0f);
  ASSERT_EQ(strip.size(), 4u);
  EXPECT_NEAR(gui::distance(strip[0], strip[1]), 2.0f * std::cos(0.4f), 1e-5f);  // ~1.84 z long
  auto lozenge = lozenge_points(p, 2.0f, 0.0f);
  // With size 2 and no turn, the half axes are 3.0 and 1.1, that is 1.5 and 0.55 times the size.
  expect_near_point(lozenge[0], {3.0f, 0.0f});
  expect_near_point(lozenge[1], {0.0f, 1.1f});
  EXPECT_EQ(triangle_points(p, 1.0f, 0.0f).size(), 3u);
  auto segments = cross_segments(p, 1.0f, 0.0f, 2);
  ASSERT_EQ(segments.size(), 2u);
  expect_near_point(segments[1].second, {0.0f, 1.0f});
}

// GoogleTest builds a new fixture object for each test, so state, clock and screen start afresh
// and nothing carries over from one test to another.
class GoalRowFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    state.phase = Phase::ShortBreak;
    state.remaining = 5min;
    // The outer spaces are deliberate: the row and the log must show the trimmed text, while the
    // state keeps what was typed until the celebration ends.
    state.goal = "  Write the report ";
    // One frame is drawn up front so that tests can locate the tick box before they click or
    // hover.
    screen.frame(state, start);
  }

  // The tick box drawn in the last frame.
  std::optional<gui::Rect> tick_box() const {
    for (const gui::Shape& s : screen.shapes()) {
      const auto* r = s.as<gui::RectShape>();
      // The box is recognised by its corner radius of 8 alone, and the first match wins. Another
      // rectangle with that radius drawn earlier would be taken for the box.
      if (r && r->corner_radius == gui::CornerRadius::same(8)) return r->rect;
    }
    return std::nullopt;
  }
  // Gives null once the row has gone. Look the text up again after every new frame, as the shapes
  // belong to the last one drawn.
  const gui::TextShape* goal_text() const { return find_text(screen.shapes(), "Write the report"); }
  // Shapes of the kind around the goal row (the controls below draw circles and rectangles of
  // their own).
  template <class T>
  std::vector<T> shapes_of() const {
    std::vector<T> out;
    for (const gui::Shape& s : screen.shapes()) {
      const T* t = s.as<T>();
      if (!t) continue;
      gui::Rect bounds = gui::Rect::nothing();
      if constexpr (std::is_same_v<T, gui::CircleShape>) {
        // A circle counts by its centre, with zero size. The expanding circle can then reach below
        // the row's limit without being dropped from the result.
        bounds = gui::Rect::from_center_size(t->center, {0, 0});
      } else if constexpr (std::is_same_v<T, gui::RectShape>) {
        bounds = t->rect;
      } else {
        for (Pos2 p : t->points) bounds = bounds.extended(p);
      }
      if (bounds.max.y < 100.0f) out.push_back(*t);
    }
    return out;
  }
  // The time is measured from the fixture's start, not from the previous frame, so 0.25 followed
  // by 0.5 advances the clock by 0.25 s.
  void frame_at(float t) { screen.frame(state, at_seconds(start, t)); }

  AppState state = fresh_state();
  Instant start = test_epoch();
  ScreenHarness screen;
};

TEST_F(GoalRowFrames, TickingRunsTheWholeCelebrationAndClearsTheGoal) {
  auto box = tick_box();
  ASSERT_TRUE(box);
  // Clicking at the start instant makes the times passed to frame_at equal to the celebration's
  // elapsed time.
  screen.click(state, start, box->center());
  ASSERT_TRUE(state.goal_done);
  EXPECT_EQ(state.goal_log.days[test_today()], std::vector<std::string>{"Write the report"});
  // A repaint delay of zero asks for the next frame at once, which keeps the animation moving. No
  // value at all means the screen is idle.
  EXPECT_EQ(screen.output().repaint_after, Duration::zero());

  const Theme& theme = screen.theme();
  const gui::Color32 green = tick_green(theme);
  // At 0.25 s the check mark is just complete and the circle is still growing, so one frame can
  // show both.
  frame_at(0.25f);
  box = tick_box();
  ASSERT_TRUE(box);
  const Pos2 b = box->center();
  bool mark = false, circle = false;
  for (const auto& path : shapes_of<gui::PathShape>()) {
    if (path.stroke.width == 2.6f && path.stroke.color == green) {
      mark = true;
      ASSERT_EQ(path.points.size(), 3u);
      expect_near_point(path.points[2], b + Vec2{7, -5.5f});
    }
  }
  // Burst particles are circles too, but have no outline here. A stroke wider than 0 therefore
  // singles out the expanding circle.
  for (const auto& c : shapes_of<gui::CircleShape>()) circle |= c.stroke.width > 0;
  EXPECT_TRUE(mark);
  EXPECT_TRUE(circle);

  frame_at(0.5f);
  for (const auto& c : shapes_of<gui::CircleShape>()) EXPECT_EQ(c.stroke.width, 0.0f);

  // By 0.85 s the strike spans the full text, reaching 3 beyond it on both sides and lying 1 below
  // the box centre.
  frame_at(0.85f);
  const auto* text = goal_text();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->fallback_color, to_color32(theme.text_dim));
  bool strike = false;
  for (const auto& path : shapes_of<gui::PathShape>()) {
    if (path.stroke.width == 2.0f && path.stroke.color == to_color32(theme.focus)) {
      strike = true;
      ASSERT_EQ(path.points.size(), 2u);
      expect_near_point(path.points[0], {text->pos.x - 3.0f, b.y + 1.0f});
      expect_near_point(path.points[1], {text->pos.x + text->galley->size().x + 3.0f, b.y + 1.0f});
    }
  }
  EXPECT_TRUE(strike);

  frame_at(2.4f);
  EXPECT_EQ(goal_text(), nullptr);
  EXPECT_FALSE(tick_box());
  EXPECT_NE(find_text(screen.shapes(), "First goal of the day!"), nullptr);

  // These two frames bracket the end: at 4.59 s the goal is untouched and repaints go on, at 4.6 s
  // drawing the frame itself clears the goal, the tick and its instant.
  frame_at(4.59f);
  EXPECT_EQ(state.goal, "  Write the report ");
  EXPECT_EQ(screen.output().repaint_after, Duration::zero());

  frame_at(4.6f);
  EXPECT_EQ(state.goal, "");
  EXPECT_FALSE(state.goal_done);
  EXPECT_FALSE(state.goal_done_at);
  EXPECT_EQ(find_text(screen.shapes(), "First goal of the day!"), nullptr);
  EXPECT_FALSE(screen.output().repaint_after);
  frame_at(5.0f);
  EXPECT_FALSE(screen.output().repaint_after);
}

TEST_F(GoalRowFrames, ATickWithoutAnInstantShowsNoCelebration) {
  // Sets the flag without set_goal_done, so there is no instant to count from. The row must stay
  // still however much time passes.
  state.goal_done = true;
  // Two logged goals fix the wording a message would have, so the search below looks for the right
  // text.
  state.goal_log.days[test_today()] = {"a", "b"};
  for (float t : {0.0f, 3.0f, 100.0f}) {
    frame_at(t);
    const auto* text = goal_text();
    ASSERT_NE(text, nullptr) << t;
    EXPECT_EQ(text->fallback_color, to_color32(screen.theme().text));
    auto box = tick_box();
    ASSERT_TRUE(box);
    for (const auto& r : shapes_of<gui::RectShape>()) {
      EXPECT_EQ(r.stroke.color, tick_green(screen.theme()));
    }
    EXPECT_TRUE(shapes_of<gui::CircleShape>().empty());
    for (const auto& path : shapes_of<gui::PathShape>()) {
      EXPECT_NE(path.stroke.width, 2.6f);
      EXPECT_NE(path.stroke.color, to_color32(screen.theme().focus));
    }
    EXPECT_EQ(find_text(screen.shapes(), "2 goals done today!"), nullptr);
    EXPECT_FALSE(screen.output().repaint_after);
  }
  EXPECT_TRUE(state.goal_done);
}

TEST_F(GoalRowFrames, MessageCountsTodaysGoals) {
  state.goal_log.days[test_today()] = {"earlier"};
  // Ticking adds the current goal to the one already logged, hence a count of 2.
  set_goal_done(state, true, start, test_today());
  frame_at(3.0f);
  EXPECT_NE(find_text(screen.shapes(), "2 goals done today!"), nullptr);
  // Centred on the row, risen to its place.
  const auto* message = find_text(screen.shapes(), "2 goals done today!");
  // The galley's rectangle is relative to the text position and has to be moved there before it is
  // compared with screen coordinates.
  const gui::Rect r = message->galley->rect.translate(message->pos);
  EXPECT_NEAR(r.center().x, 180.0f, 0.01f);
  EXPECT_NEAR(r.center().y, 71.0f, 0.01f);
}

TEST_F(GoalRowFrames, ClicksAreIgnoredOnceTheRowFades) {
  set_goal_done(state, true, start, test_today());
  frame_at(1.0f);
  auto box = tick_box();
  ASSERT_TRUE(box);
  // Before the fade a click takes the tick back.
  screen.click(state, at_seconds(start, 1.0f), box->center());
  EXPECT_FALSE(state.goal_done);
  // Unticking also takes the goal back out of today's log, so the later tick does not count it
  // twice.
  EXPECT_TRUE(state.goal_log.days[test_today()].empty());

  set_goal_done(state, true, start, test_today());
  frame_at(2.0f);
  box = tick_box();
  ASSERT_TRUE(box);
  // The box is still drawn at 2.0 s, but it no longer reacts, so the tick survives the click.
  screen.click(state, at_seconds(start, 2.0f), box->center());
  EXPECT_TRUE(state.goal_done);
}

TEST_F(GoalRowFrames, AGoalOfSpacesCannotBeTicked) {
  state.goal = "   ";
  screen.frame(state, start);
  auto box = tick_box();
  ASSERT_TRUE(box);
  screen.click(state, start, box->center());
  EXPECT_FALSE(state.goal_done);
  // Checks the map itself, not today's list: indexing by the day would create the entry whose
  // absence matters here.
  EXPECT_TRUE(state.goal_log.days.empty());
  screen.hover(state, start, box->center());
  EXPECT_EQ(screen.output().platform_output.cursor_icon, gui::CursorIcon::Default);
  const Theme& theme = screen.theme();
  for (const auto& r : shapes_of<gui::RectShape>()) {
    EXPECT_EQ(r.stroke.color, mix_color(theme.background, theme.muted, 0.45f));
  }
  EXPECT_NE(find_text(screen.shapes(), "Type a goal to tick it off"), nullptr);
}

TEST_F(GoalRowFrames, HoverTextsAndGreenOutlineOfARealGoal) {
  auto box = tick_box();
  ASSERT_TRUE(box);
  screen.hover(state, start, box->center());
  EXPECT_EQ(screen.output().platform_output.cursor_icon, gui::CursorIcon::PointingHand);
  EXPECT_NE(find_text(screen.shapes(), "Tick off your goal"), nullptr);
  EXPECT_EQ(shapes_of<gui::RectShape>()[0].stroke.color, tick_green(screen.theme()));
  // Setting just the flag changes the hover text without starting a celebration at the same time.
  state.goal_done = true;
  screen.hover(state, start, box->center());
  EXPECT_NE(find_text(screen.shapes(), "Goal achieved"), nullptr);
}

TEST_F(GoalRowFrames, ALongGoalIsCutOnOneRowAndTheStrikeFollowsTheCut) {
  state.goal = std::string(100, 'W');
  set_goal_done(state, true, start, test_today());
  frame_at(1.0f);
  const gui::TextShape* text = nullptr;
  for (const gui::Shape& s : screen.shapes()) {
    const auto* t = s.as<gui::TextShape>();
    // The cut text no longer equals the goal, so it is found by its opening letters.
    if (t && t->galley->text().starts_with("WWW")) text = t;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->galley->text().ends_with("\u2026"));
  EXPECT_EQ(text->galley->rows.size(), 1u);
  const float width = text->galley->size().x;
  EXPECT_LE(width, 268.0f);
  // The lower bound makes sure the text fills most of the 268 available instead of being cut far
  // too early.
  EXPECT_GT(width, 240.0f);
  bool strike = false;
  for (const auto& path : shapes_of<gui::PathShape>()) {
    if (path.stroke.color != to_color32(screen.theme().focus)) continue;
    strike = true;
    // The strike is measured against the cut text. Using the width of all 100 letters would carry
    // it far past the ellipsis.
    EXPECT_NEAR(path.points.front().x, text->pos.x - 3.0f, 1e-3f);
    EXPECT_NEAR(path.points.back().x, text->pos.x + width + 3.0f, 1e-3f);
  }
  EXPECT_TRUE(strike);
  // The group of box, gap and text stays centred.
  auto box = tick_box();
  ASSERT_TRUE(box);
  EXPECT_NEAR((box->min.x + text->pos.x + width) / 2.0f, 180.0f, 1e-3f);
}

TEST(Burst, ParticleShapesFollowTheStyle) {
  struct Expected {
    ThemeStyle style;
    // Per i mod 3: the shape count, the points of a polygon (0: a circle; 2: segments), the
    // outline width.
    int count[3];
    std::size_t points[3];
    float outline[3];
  };
  const Expected table[] = {
      {ThemeStyle::Standard, {1, 1, 1}, {0, 4, 4}, {0, 0, 0}},
      {ThemeStyle::PencilArt, {1, 1, 1}, {0, 4, 4}, {1.1f, 1.1f, 1.1f}},
      {ThemeStyle::Sketch, {1, 3, 2}, {0, 2, 2}, {1.6f, 1.6f, 1.6f}},
      {ThemeStyle::Editorial, {1, 1, 1}, {0, 3, 4}, {1.2f, 1.2f, 1.2f}},
  };
  for (const Expected& e : table) {
    const Theme theme = default_theme_for_style(e.style);
    for (int i = 0; i < 3; ++i) {
      // Fresh layers for each particle keep the drained shapes down to that particle's own, which
      // the count check depends on.
      gui::GraphicLayers layers;
      gui::Painter painter(layers, nullptr, gui::LayerId::background());
      paint_burst_particle(painter, e.style, {i, {10, 10}, 4.0f, 0.3f, 1.0f}, theme);
      auto shapes = testing::flatten(layers.drain());
      ASSERT_EQ(shapes.size(), static_cast<std::size_t>(e.count[i]));
      const gui::Shape& s = shapes[0];
      if (e.points[i] == 0) {
        const auto* c = s.as<gui::CircleShape>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->stroke.width, e.outline[i]);
      } else if (e.points[i] == 2) {
        const auto* seg = s.as<gui::LineSegmentShape>();
        ASSERT_NE(seg, nullptr);
        // A segment passes through the particle's centre, so size 4 gives a length of 2 × 4 = 8.
        EXPECT_NEAR(gui::distance(seg->points[0], seg->points[1]), 8.0f, 1e-4f);
        EXPECT_EQ(seg->stroke.width, e.outline[i]);
      } else {
        const auto* path = s.as<gui::PathShape>();
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->closed);
        EXPECT_EQ(path->points.size(), e.points[i]);
        EXPECT_EQ(path->stroke.width, e.outline[i]);
      }
    }
  }
  // A nearly faded particle's ink vanishes with its outline.
  gui::GraphicLayers layers;
  gui::Painter painter(layers, nullptr, gui::LayerId::background());
  const Theme pencil = default_theme_for_style(ThemeStyle::PencilArt);
  // Index 1 picks a polygon, whose outline is 1.1 wide at full fade. At a fade of 0.001 the shape
  // is still emitted, but its outline width must be exactly 0.
  paint_burst_particle(painter, ThemeStyle::PencilArt, {1, {10, 10}, 4.0f, 0.3f, 0.001f}, pencil);
  auto shapes = testing::flatten(layers.drain());
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].as<gui::PathShape>()->stroke.width, 0.0f);
}

}  // namespace
}  // namespace quill::ui
