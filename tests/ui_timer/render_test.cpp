// Renders the timer screen in every style, running and mid-celebration. With
// QUILL_TIMER_PNG_DIR set, the pictures are also written there to be looked at.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "core/timer.h"
#include "gui/damage_renderer.h"
#include "gui/image_write.h"
#include "gui/render.h"
#include "screen_harness.h"
#include "ui/kit/colors.h"

namespace quill::ui {
namespace {

using namespace std::chrono_literals;

struct Scene {
  const char* name;
  void (*set_up)(AppState&, Instant now);
};

const Scene kScenes[] = {
    {"focus",
     [](AppState& s, Instant now) {
       s.round = 2;
       s.goal = "Write the chapter outline";
       s.running = true;
       s.round_untouched = false;
       s.deadline = now + 17min + 23s;
       s.history.days[testing::test_today()]["here"] = {1, 25};
     }},
    {"break",
     [](AppState& s, Instant now) {
       s.round = 2;
       s.phase = Phase::ShortBreak;
       s.goal = "Write the chapter outline";
       s.running = true;
       s.round_untouched = false;
       s.deadline = now + 3min + 12s;
       set_goal_done(s, true, now - 700ms, testing::test_today());
     }},
};

gui::RgbaImage render_scene(ThemeStyle style, const Scene& scene, Instant now) {
  const Theme theme = default_theme_for_style(style);
  testing::ScreenHarness screen(theme);
  AppState state = testing::fresh_state();
  scene.set_up(state, now);
  screen.frame(state, now);
  gui::Renderer renderer;
  return renderer.render(screen.output().shapes, testing::kScreenSize, 2.0f,
                         to_color32(theme.background));
}

bool near(std::array<std::uint8_t, 4> px, gui::Color32 c) {
  auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
  return close(px[0], c.r) && close(px[1], c.g) && close(px[2], c.b);
}

TEST(TimerScreenRender, EveryStyleRendersRunningAndCelebrating) {
  const Instant now = testing::test_epoch();
  const char* dir = std::getenv("QUILL_TIMER_PNG_DIR");
  for (ThemeStyle style : kAllThemeStyles) {
    for (const Scene& scene : kScenes) {
      gui::RgbaImage image = render_scene(style, scene, now);
      ASSERT_EQ(image.width, 720);
      ASSERT_EQ(image.height, 960);
      if (dir) {
        const std::string path = std::string(dir) + "/timer-" +
                                 std::string(theme_style_name(style)) + "-" + scene.name + ".png";
        EXPECT_EQ(gui::save_image(path, image), std::nullopt) << path;
      }
    }
  }

  // Standard, 17:23 of 25:00 left: 9 o'clock still to run, 3 o'clock already run.
  const Theme theme = default_theme_for_style(ThemeStyle::Standard);
  gui::RgbaImage image = render_scene(ThemeStyle::Standard, kScenes[0], now);
  EXPECT_TRUE(near(image.pixel(2 * 72, 2 * 218), to_color32(theme.focus)));
  EXPECT_TRUE(near(image.pixel(2 * 288, 2 * 218), mix_color(theme.background, theme.muted, 0.3f)));
}

// The running dial is redrawn several times a second, so its strokes, hatches and petals stay
// on the own rasteriser rather than fall back to Cairo (a turn too sharp, a step too short for
// its join, parts that come close, a fill that is not convex), whether painted whole or where it
// changed, in every style, at the start, middle and end of a focus round and of a break, at 1x
// and 2x. The sketch dial has a few refused strokes today, counted exactly per frame: pencil
// hatches that end in a step shorter than their last join, and the ring whose ends nearly meet
// at the start of a break; any other fallback, or one of these gone, fails here.
TEST(TimerScreenRender, RunningDialStaysOnTheOwnRasteriser) {
  struct Moment {
    Phase phase;
    Duration left;
    // Fallbacks of the sketch dial in each of the three frames.
    std::array<std::size_t, 3> sketch_fallbacks{};
  };
  const Moment kMoments[] = {
      {Phase::Focus, 25min - 100ms, {0, 0, 1}},
      {Phase::Focus, 12min + 30s},
      {Phase::Focus, 1s},
      {Phase::ShortBreak, 5min - 100ms, {2, 2, 1}},
      {Phase::ShortBreak, 2min + 30s, {0, 2, 0}},
      {Phase::ShortBreak, 1s},
  };
  const Instant start = testing::test_epoch();
  for (ThemeStyle style : kAllThemeStyles) {
    const Theme theme = default_theme_for_style(style);
    for (const Moment& m : kMoments) {
      for (float ppp : {1.0f, 2.0f}) {
        SCOPED_TRACE(
            std::string(theme_style_name(style)) +
            (m.phase == Phase::Focus ? " focus, " : " break, ") +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(m.left).count()) +
            " ms left, " + std::to_string(ppp) + "x");
        testing::ScreenHarness screen(theme);
        AppState state = testing::fresh_state();
        state.phase = m.phase;
        state.running = true;
        state.round_untouched = false;
        state.deadline = start + m.left;
        const int w = static_cast<int>(testing::kScreenSize.x * ppp);
        const int h = static_cast<int>(testing::kScreenSize.y * ppp);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * 4 * h);
        gui::Renderer renderer;
        gui::DamageRenderer damage(renderer);
        // The first frame is painted whole; the next ones, a quarter of a second apart, only
        // where the dial moved.
        for (std::size_t k = 0; k < 3; ++k) {
          screen.frame(state, start + static_cast<int>(k) * 250ms);
          damage.paint(screen.output().shapes, ppp, pixels.data(), w, h, w * 4,
                       to_color32(theme.background));
          const gui::RenderSummary& drawn = renderer.summary();
          const std::size_t known = style == ThemeStyle::Sketch ? m.sketch_fallbacks[k] : 0;
          EXPECT_EQ(drawn.fallback, known) << "frame " << k;
          EXPECT_GT(drawn.exact + drawn.kept_mask, 0u) << "frame " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quill::ui
