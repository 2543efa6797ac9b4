// Renders the timer screen in every style, running and mid-celebration. With
// QUILL_TIMER_PNG_DIR set, the pictures are also written there to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/timer.h"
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

}  // namespace
}  // namespace quill::ui
