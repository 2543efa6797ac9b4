// The window's frames painted where they changed only, against a whole repaint of each: the
// running timer in every drawing style and a paused window (every page: damage_pages_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app_harness.h"
#include "damage_canvas.h"

namespace quill::ui::testing {
namespace {

using namespace std::chrono_literals;

// These frames change no setting, so nothing is saved and the desktop keyring's entry of the
// program is never touched: the cases run beside the tests that read it.
void expect_nothing_saved(const AppHarness& h) {
  EXPECT_FALSE(h.home.exists("config.json"));
}

void start_running(AppHarness& h) {
  AppState& s = *h.shared.lock();
  s.round = 2;
  s.goal = "Write the chapter outline";
  s.round_untouched = false;
  s.remaining = 12min + 30s;
  s.running = true;
  s.deadline = h.now + 12min + 30s;
}

// One style a case, so that the styles run side by side.
class DamageFramesRunning : public ::testing::TestWithParam<const char*> {};

TEST_P(DamageFramesRunning, TimerMatchesAWholeRepaintForAMinute) {
  const char* theme = GetParam();
  // A minute at 1x, ten seconds at 2x; ten frames a second as the running timer draws them.
  for (const auto& [ppp, frames] : {std::pair{1.0f, 600}, std::pair{2.0f, 100}}) {
    AppHarness h(themed(theme));
    h.pixels_per_point = ppp;
    start_running(h);
    // Frames fall between the dial's steps, as a real window's do.
    h.now += 30ms;
    DamageCanvas canvas(ppp);
    int whole = 0, shown = 0;
    std::int64_t painted_area = 0;
    for (int i = 0; i < frames; ++i) {
      h.frame();
      ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << ppp << "x, frame " << i;
      whole += canvas.last().whole ? 1 : 0;
      shown += canvas.last().is_empty() ? 0 : 1;
      for (const auto& r : canvas.last().rects) painted_area += r.area();
      h.now += 100ms;
    }
    // Only the first frames repaint whole: the dial's hand-drawn wobble holds still while the
    // timer runs, so the rest is the hand, the digits and whatever animates.
    EXPECT_LE(whole, 3) << theme << " " << ppp << "x";
    EXPECT_LT(painted_area / frames, canvas.area() / 3) << theme << " " << ppp << "x";
    // In a 25-minute round the dial moves in steps of half a second at 1x and a quarter at 2x,
    // the time text once a second: the frames between show nothing.
    const int steps_per_second = ppp == 1.0f ? 2 : 4;
    EXPECT_LE(shown, 1 + frames / 10 * steps_per_second) << theme << " " << ppp << "x";
    EXPECT_GE(shown, frames / 10 * steps_per_second - 1) << theme << " " << ppp << "x";
    expect_nothing_saved(h);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, DamageFramesRunning, ::testing::ValuesIn(kStyleThemes));

TEST(DamageFrames, AnUnchangedPausedWindowPaintsNothing) {
  AppHarness h(themed("Sunny Sketch"));
  DamageCanvas canvas(1);
  for (int i = 0; i < 5; ++i) {
    h.frame();
    ASSERT_TRUE(canvas.paint(h.output));
  }
  h.frame();
  ASSERT_TRUE(canvas.paint(h.output));
  EXPECT_TRUE(canvas.last().is_empty());
  expect_nothing_saved(h);
}

}  // namespace
}  // namespace quill::ui::testing
