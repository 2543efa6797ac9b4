#include <gtest/gtest.h>

#include "app_harness.h"
#include "theme/catalogue.h"
#include "ui/colors.h"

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
    gui::Visuals sv = theme_visuals(default_theme_for_style(c.style));
    EXPECT_EQ(sv.widgets.hovered.bg_stroke.width, c.width);
    EXPECT_EQ(sv.widgets.hovered.bg_stroke.color, c.ink);
  }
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
