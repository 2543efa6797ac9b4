#include <gtest/gtest.h>

#include <filesystem>

#include "app_harness.h"
#include "core/timer.h"
#include "records/catalogue.h"
#include "ui/kit/colors.h"
#include "ui/kit/contrast.h"

namespace quill::ui {
namespace {

using testing::AppHarness;

Theme with_background(Color bg, ThemeStyle style = ThemeStyle::Standard) {
  Theme t = default_theme_for_style(style);
  t.background = bg;
  return t;
}

TEST(ThemeVisuals, PresetOverridesAndOutlinesByStyle) {
  EXPECT_FALSE(theme_visuals(with_background({0x80, 0x80, 0x80})).dark_mode);
  EXPECT_TRUE(theme_visuals(with_background({0x7f, 0x7f, 0x7f})).dark_mode);

  const Theme t = default_theme_for_style(ThemeStyle::Standard);
  gui::Visuals v = theme_visuals(t);
  EXPECT_EQ(v.override_text_color, to_color32(t.text));
  EXPECT_EQ(v.widgets.inactive.bg_fill, mix_color(t.surface, t.muted, 0.22f));
  EXPECT_EQ(v.widgets.hovered.weak_bg_fill, mix_color(t.surface, t.muted, 0.4f));
  EXPECT_EQ(v.widgets.active.bg_fill, mix_color(t.surface, t.muted, 0.55f));
  EXPECT_EQ(v.widgets.inactive.corner_radius, gui::CornerRadius::same(6));
  EXPECT_EQ(v.selection.bg_fill, scale_color(t.accent, 0.45f));
  EXPECT_EQ(v.extreme_bg_color, to_color32(t.background));
  EXPECT_EQ(v.panel_fill, gui::Color32::kTransparent);

  struct Case {
    ThemeStyle style;
    float width;
    gui::Color32 ink;
  } cases[] = {{ThemeStyle::Standard, 0, gui::Color32::kTransparent},
               {ThemeStyle::PencilArt, 1.3f, PENCIL_INK},
               {ThemeStyle::Sketch, 0, gui::Color32::kTransparent},
               {ThemeStyle::Editorial, 1.3f, EDITORIAL_INK}};
  for (const auto& c : cases) {
    const Theme st = default_theme_for_style(c.style);
    gui::Visuals sv = theme_visuals(st);
    EXPECT_EQ(sv.widgets.hovered.bg_stroke.width, c.width);
    EXPECT_EQ(sv.widgets.hovered.bg_stroke.color, c.ink);
  }
}

// The keyboard's ring must read around a filled button as well as on the page, in every built-in
// theme of every style and in a dark and a light theme of the user's. Going outwards from a
// button filled in the accent: a gap in the page's colour at least as wide as the ring, then the
// ring. The ring stands out at 3:1 from the page and the panels; from the button either directly
// at 3:1, or, where no colour can (a bright button on a dark page), through the gap, which then
// stands out at 3:1 from the button itself.
TEST(ThemeVisuals, TheFocusRingStandsOutFromThePageAndFilledButtons) {
  std::vector<Theme> themes = builtin_themes();
  for (ThemeStyle style : kAllThemeStyles) {
    Theme dark = default_theme_for_style(style);
    dark.name = "dark custom";
    dark.background = {0x12, 0x14, 0x1a};
    dark.surface = {0x1c, 0x1f, 0x27};
    dark.accent = {0xe0, 0x90, 0x40};
    dark.text = {0xee, 0xee, 0xee};
    themes.push_back(dark);
    Theme light = dark;
    light.name = "light custom with a dark accent";
    light.background = {0xfa, 0xf6, 0xee};
    light.surface = {0xff, 0xff, 0xff};
    light.accent = {0x20, 0x30, 0x60};
    light.text = {0x22, 0x22, 0x22};
    themes.push_back(light);
  }
  for (const Theme& t : themes) {
    SCOPED_TRACE(t.name + " / " + std::string(theme_style_name(t.style)));
    const gui::FocusRing ring = theme_visuals(t).focus_ring;
    const gui::Color32 page = to_color32(t.background), button = to_color32(t.accent);
    EXPECT_GE(contrast_ratio(ring.stroke.color, page), 3.0f);
    EXPECT_GE(contrast_ratio(ring.stroke.color, to_color32(t.surface)), 3.0f);
    EXPECT_GE(std::max(contrast_ratio(ring.stroke.color, button), contrast_ratio(page, button)),
              3.0f);
    EXPECT_GE(ring.stroke.width, 2.0f);
    EXPECT_GE(ring.expand - ring.stroke.width, 2.0f);
  }
}

TEST(ThemeVisuals, ContrastRatioFollowsRelativeLuminance) {
  struct Case {
    gui::Color32 a, b;
    float want;
  } cases[] = {
      {gui::Color32::from_rgb(0, 0, 0), gui::Color32::from_rgb(255, 255, 255), 21.0f},
      {gui::Color32::from_rgb(255, 255, 255), gui::Color32::from_rgb(0, 0, 0), 21.0f},
      {gui::Color32::from_rgb(119, 119, 119), gui::Color32::from_rgb(255, 255, 255), 4.48f},
      {gui::Color32::from_rgb(255, 0, 0), gui::Color32::from_rgb(255, 255, 255), 4.0f},
      {gui::Color32::from_rgb(50, 90, 140), gui::Color32::from_rgb(50, 90, 140), 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(contrast_ratio(c.a, c.b), c.want, 0.01f);
}

TEST(AppFrame, WindowLevelIsSentOnlyWhenItChanges) {
  AppHarness h;
  h.frame();
  EXPECT_TRUE(h.sent(gui::ViewportCommand::Kind::WindowLevel));
  h.frame();
  EXPECT_FALSE(h.sent(gui::ViewportCommand::Kind::WindowLevel));
  h.shared.lock()->config.always_on_top = true;
  h.frame();
  ASSERT_TRUE(h.sent(gui::ViewportCommand::Kind::WindowLevel));
}

TEST(AppFrame, SettingsChangesAreSavedAndAdjustTheRound) {
  AppHarness h;
  h.frame();
  EXPECT_FALSE(h.home.exists("config.json"));  // nothing changed, nothing saved
  {
    auto s = h.shared.lock();
    s->round = 4;
    s->config.rounds = 2;
    s->config.focus_min = 50;
  }
  h.frame();
  {
    auto s = h.shared.lock();
    EXPECT_EQ(s->round, 2u);
    EXPECT_EQ(s->remaining, std::chrono::minutes(50));  // the round was never started
  }
  EXPECT_NE(h.home.read("config.json").find("\"focus_min\": 50"), std::string::npos);

  h.shared.lock()->config.rounds = 0;
  h.frame();
  EXPECT_EQ(h.shared.lock()->round, 1u);

  AppHarness capture;
  capture.app.capture = CaptureConfig{};
  capture.shared.lock()->config.muted = true;
  capture.frame();
  EXPECT_TRUE(capture.app.saved_config.muted);
  EXPECT_FALSE(capture.home.exists("config.json"));
}

TEST(AppFrame, VisibilityFlagsFollowThePage) {
  AppHarness h;
  h.app.page_open = true;
  h.app.page = Page::Leaderboard;
  h.frame();
  EXPECT_TRUE(h.shared.lock()->board.visible);
  h.shared.lock()->profile_stack.push_back(ProfileView{"p1", std::nullopt, std::nullopt});
  h.frame();
  EXPECT_FALSE(h.shared.lock()->board.visible);
  h.app.page = Page::Activity;
  h.frame();
  EXPECT_TRUE(h.shared.lock()->activity_visible);
  h.app.page_open = false;
  h.frame();
  EXPECT_FALSE(h.shared.lock()->activity_visible);
}

}  // namespace
}  // namespace quill::ui

namespace quill::ui {
namespace {

using testing::AppHarness;

TEST(AppFrame, VisualsAreRebuiltOnlyWhenTheThemeChanges) {
  AppHarness h;
  h.frame();
  const gui::Color32 sky_text = to_color32(active_theme(h.shared.lock()->config).text);
  EXPECT_EQ(h.ctx.style()->visuals.override_text_color, sky_text);
  // A mark of our own in the context's visuals survives frames with the same theme...
  h.ctx.style_mut([](gui::Style& s) { s.visuals.override_text_color = gui::Color32::kRed; });
  h.frame();
  EXPECT_EQ(h.ctx.style()->visuals.override_text_color, gui::Color32::kRed);
  // ...and goes when the theme changes (here through a draft in the editor).
  ThemeDraft draft;
  draft.theme = default_theme_for_style(ThemeStyle::Editorial);
  h.app.theme_draft = draft;
  h.frame();
  EXPECT_EQ(h.ctx.style()->visuals.override_text_color, to_color32(draft.theme.text));
  h.app.theme_draft.reset();
  h.frame();
  EXPECT_EQ(h.ctx.style()->visuals.override_text_color, sky_text);
}

TEST(AppFrame, ASettingsChangeIsSavedOnce) {
  AppHarness h;
  h.frame();
  h.shared.lock()->config.volume = 0.5f;
  h.frame();
  ASSERT_TRUE(h.home.exists("config.json"));
  std::filesystem::remove(h.home.file("config.json"));
  h.frame();
  EXPECT_FALSE(h.home.exists("config.json"));
}

TEST(AppFrame, AGoalIsShownAsTypedInTheFieldAndInTheBreak) {
  // An x between digits, an arrow of two characters and a Chinese name: the light face would
  // put a multiplication sign and an arrow in, and has no Chinese characters.
  const std::string goal = "Cut 3x5 cards -> \xE6\x9D\x8E\xE9\x9B\xB7";
  AppHarness h;
  h.frame();
  h.click({180, 72});  // the goal field
  h.type(goal);
  EXPECT_TRUE(testing::drawn_as_written(h.find_text(goal)));
  h.click({180, 378});  // play
  h.now += std::chrono::minutes(26);
  timer_tick(*h.shared.lock(), h.now, testing::test_today());
  ASSERT_EQ(h.shared.lock()->phase, Phase::ShortBreak);
  h.frame();
  EXPECT_TRUE(testing::drawn_as_written(h.find_text(goal)));
}

TEST(AppFrame, AGoalTypedInFocusIsTickedInTheBreakAndClearedLater) {
  AppHarness h;
  h.frame();
  h.click({180, 72});  // the goal field
  h.type("Write the intro");
  EXPECT_EQ(h.shared.lock()->goal, "Write the intro");
  h.click({180, 378});  // play
  ASSERT_TRUE(h.shared.lock()->running);
  // The worker ends the round when its time is up; the goal stays for the break.
  h.now += std::chrono::minutes(26);
  timer_tick(*h.shared.lock(), h.now, testing::test_today());
  ASSERT_EQ(h.shared.lock()->phase, Phase::ShortBreak);
  h.frame();

  const float w =
      h.ctx.fonts()
          ->layout_no_wrap("Write the intro", gui::FontId::proportional(16), gui::Color32::kWhite)
          ->size()
          .x;
  const float box_left = 180 - (36 + w) / 2;
  h.click({box_left + 14, 72});
  {
    auto s = h.shared.lock();
    EXPECT_TRUE(s->goal_done);
    EXPECT_EQ(s->goal_log.days[testing::test_today()], std::vector<std::string>{"Write the intro"});
  }
  h.now += std::chrono::milliseconds(4500);
  h.frame();
  EXPECT_EQ(h.shared.lock()->goal, "Write the intro");
  h.now += std::chrono::milliseconds(200);
  h.frame();
  EXPECT_EQ(h.shared.lock()->goal, "");
  EXPECT_FALSE(h.shared.lock()->goal_done);
}

}  // namespace
}  // namespace quill::ui
