#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "app_harness.h"
#include "damage_canvas.h"
#include "gui/render.h"
#include "records/catalogue.h"
#include "tray/tray_icon.h"
#include "ui/kit/colors.h"
#include "ui/timer/celebration.h"
#include "ui/window.h"

namespace quill::ui {
namespace {

using namespace testing;

// The x of the accent underline below the current tab, if one is drawn.
std::optional<float> underlined_tab_x(const AppHarness& h) {
  const gui::Color32 accent = to_color32(active_theme(h.app.saved_config).accent);
  for (const auto& s : h.shapes) {
    const auto* line = s.as<gui::LineSegmentShape>();
    if (line && line->stroke.width == 3 && line->stroke.color == accent &&
        line->points[0].y > 470) {
      return (line->points[0].x + line->points[1].x) / 2;
    }
  }
  return std::nullopt;
}

gui::Event key_event(gui::Key key, bool pressed, gui::Modifiers modifiers = {}) {
  return gui::event::Key{key, pressed, false, modifiers};
}
std::vector<gui::Event> key_stroke(gui::Key key, gui::Modifiers modifiers = {}) {
  return {key_event(key, true, modifiers), key_event(key, false, modifiers)};
}

// The focus rings the last frame drew, in the active theme's ring stroke.
std::vector<gui::Rect> focus_rings(const AppHarness& h) {
  const gui::Stroke ring = theme_visuals(active_theme(h.app.saved_config)).focus_ring.stroke;
  std::vector<gui::Rect> rings;
  for (const auto& s : h.shapes) {
    const auto* r = s.as<gui::RectShape>();
    if (r && r->stroke == ring && r->fill == gui::Color32::kTransparent) rings.push_back(r->rect);
  }
  return rings;
}

// The keyboard alone: the first Tab reaches the sign-in button (not the title bar's invisible
// drag area) and shows where it went; Space still starts the timer, and Enter presses the button.
TEST(MainWindow, TabShowsWhereTheKeyboardWentAndSpaceStaysTheTimers) {
  AppHarness h;
  h.frame();
  h.frame(key_stroke(gui::Key::Tab));
  const gui::Rect sign_in = gui::Rect::from_center_size(kLeftSlot, {34, 34});
  EXPECT_EQ(focus_rings(h), std::vector<gui::Rect>{sign_in.expand(4)});

  h.frame(
      {key_event(gui::Key::Space, true), gui::event::Text{" "}, key_event(gui::Key::Space, false)});
  EXPECT_TRUE(h.shared.lock()->running);
  EXPECT_FALSE(h.app.page_open);
  h.frame(key_stroke(gui::Key::Enter));
  EXPECT_TRUE(h.app.page_open);
  EXPECT_EQ(h.app.page, Page::Account);
}

TEST(MainWindow, TabGoesThroughTheTitleBarFromLeftToRightThenTheScreen) {
  AppHarness h;
  h.frame();
  // The timer's controls as drawn: restart, play, skip.
  const gui::Pos2 stops[] = {kLeftSlot, kSecondSlot, {296, 20},  kCloseButton,
                             {180, 71}, {120, 378},  {180, 378}, {240, 378}};
  for (const gui::Pos2& at : stops) {
    h.frame(key_stroke(gui::Key::Tab));
    const std::vector<gui::Rect> rings = focus_rings(h);
    ASSERT_EQ(rings.size(), 1u) << at.x;
    EXPECT_NEAR(rings[0].center().x, at.x, 0.01f);
    EXPECT_NEAR(rings[0].center().y, at.y, 1.0f);
  }
}

TEST(MainWindow, TheGoalFieldTakesSpaceAndKeysOfOneBurstInOrder) {
  AppHarness h;
  h.shared.lock()->goal = "Write the intro";
  h.frame();
  // Tab past the four title-bar buttons to the goal field: Space is typed, the timer stays.
  for (int i = 0; i < 5; ++i) h.frame(key_stroke(gui::Key::Tab));
  h.frame({key_event(gui::Key::End, true), key_event(gui::Key::Space, true), gui::event::Text{" "},
           key_event(gui::Key::Space, false)});
  EXPECT_EQ(h.shared.lock()->goal, "Write the intro ");
  EXPECT_FALSE(h.shared.lock()->running);

  // Select all, erase and let go, as one burst of keys.
  gui::Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  std::vector<gui::Event> burst = key_stroke(gui::Key::A, ctrl);
  for (gui::Key k : {gui::Key::Backspace, gui::Key::Escape}) {
    for (gui::Event& e : key_stroke(k)) burst.push_back(e);
  }
  h.frame(burst);
  EXPECT_EQ(h.shared.lock()->goal, "");
  EXPECT_FALSE(h.ctx.wants_keyboard_input());

  // A goal typed, Enter and Space in one burst: the field keeps the keyboard after Enter, so Space
  // is typed; Escape lets it go, and Space then starts the timer.
  h.click({180, 71});
  ASSERT_TRUE(h.ctx.text_field_focused());
  h.frame({gui::event::Text{"Draft"}, key_event(gui::Key::Enter, true),
           key_event(gui::Key::Enter, false), key_event(gui::Key::Space, true),
           gui::event::Text{" "}, key_event(gui::Key::Space, false)});
  EXPECT_EQ(h.shared.lock()->goal, "Draft ");
  EXPECT_FALSE(h.shared.lock()->running);
  h.frame({key_event(gui::Key::Escape, true), key_event(gui::Key::Escape, false),
           key_event(gui::Key::Space, true), gui::event::Text{" "},
           key_event(gui::Key::Space, false)});
  EXPECT_EQ(h.shared.lock()->goal, "Draft ");
  EXPECT_TRUE(h.shared.lock()->running);
}

// Every check reads the picture the window shows after the click, with no extra frame of the
// test's own: the title and the tab marker are drawn before the click changes the page.
TEST(MainWindow, TitleBarOpensPagesAndBackClosesThem) {
  AppHarness h;
  h.frame();
  EXPECT_TRUE(h.shows_text("Quillbloom"));

  // The pointer rests on the trophy until its hover text shows, then clicks.
  h.frame({gui::event::PointerMoved{kSecondSlot}});
  for (int i = 0; i < 15; ++i) h.frame();
  ASSERT_TRUE(h.shows_text("Leaderboard"));  // the hover text
  h.frame({gui::event::PointerButton{kSecondSlot, gui::PointerButton::Primary, true, {}},
           gui::event::PointerButton{kSecondSlot, gui::PointerButton::Primary, false, {}}});
  EXPECT_TRUE(h.app.page_open);
  EXPECT_EQ(h.app.page, Page::Leaderboard);
  EXPECT_TRUE(h.shows_text("Leaderboard"));
  EXPECT_FALSE(h.shows_text("Quillbloom"));
  EXPECT_NEAR(underlined_tab_x(h).value_or(-1), tab_centre(4).x, 0.01f);

  {
    auto s = h.shared.lock();
    s->profile_stack.push_back(ProfileView{"a", std::nullopt, std::nullopt});
    s->profile_stack.push_back(ProfileView{"b", std::nullopt, std::nullopt});
  }
  h.frame();
  EXPECT_TRUE(h.shows_text("Profile"));
  h.click(kLeftSlot);
  h.click(kLeftSlot);
  EXPECT_TRUE(h.shared.lock()->profile_stack.empty());
  EXPECT_TRUE(h.app.page_open);
  EXPECT_TRUE(h.shows_text("Leaderboard"));
  h.click(kLeftSlot);
  EXPECT_FALSE(h.app.page_open);
  EXPECT_TRUE(h.shows_text("Quillbloom"));
  EXPECT_FALSE(h.shows_text("Leaderboard"));
  EXPECT_EQ(underlined_tab_x(h), std::nullopt);

  h.click(kLeftSlot);  // signed out: the person button opens the Account page
  EXPECT_EQ(h.app.page, Page::Account);
  EXPECT_TRUE(h.app.account_form.scroll_to_top);
  EXPECT_TRUE(h.shows_text("Account"));

  // Back from the Account page shows the timer screen under the program's own title.
  h.click(kLeftSlot);
  EXPECT_FALSE(h.app.page_open);
  EXPECT_TRUE(h.shows_text("Quillbloom"));
  EXPECT_FALSE(h.shows_text("Account"));
}

TEST(MainWindow, TabsSwitchPagesDropTheEditorAndProfiles) {
  AppHarness h;
  h.app.page_open = true;
  h.app.page = Page::Leaderboard;
  h.shared.lock()->profile_stack.push_back(ProfileView{"a", std::nullopt, std::nullopt});
  h.click(tab_centre(4));  // the current tab still empties the profile stack
  EXPECT_TRUE(h.shared.lock()->profile_stack.empty());

  h.app.page = Page::Themes;
  h.app.theme_draft = ThemeDraft{};
  h.frame();
  EXPECT_TRUE(h.shows_text("New Theme"));
  h.app.theme_draft->stored_name = "Mine";
  h.frame();
  EXPECT_TRUE(h.shows_text("Edit Theme"));
  h.click(tab_centre(2));
  EXPECT_FALSE(h.app.theme_draft);
  EXPECT_TRUE(h.shows_text("Themes"));

  struct Case {
    int tab;
    Page page;
    const char* title;
  } cases[] = {{0, Page::Timer, "Timer"},
               {1, Page::Options, "Options"},
               {3, Page::Activity, "Focus"},
               {5, Page::Account, "Account"},
               {6, Page::About, "About"}};
  for (const auto& c : cases) {
    h.click(tab_centre(c.tab));
    EXPECT_EQ(h.app.page, c.page);
    EXPECT_TRUE(h.shows_text(c.title)) << c.title;
    EXPECT_NEAR(underlined_tab_x(h).value_or(-1), tab_centre(c.tab).x, 0.01f) << c.title;
  }
}

// Without a tray that is shown, nothing may hide the window: it would have no way back. The
// window system's close (Alt+F4, a taskbar's Close) does what the title bar's close button does.
TEST(MainWindow, CloseAndMinimiseWithoutAShownTray) {
  Config config;
  config.close_to_tray = true;
  config.minimize_to_tray = true;
  AppHarness h(config);
  h.app.window_view = true;
  const gui::Pos2 minimise_button{296, 20};
  const gui::event::CloseRequested window_close;
  for (bool tray_host_gone : {false, true}) {
    SCOPED_TRACE(tray_host_gone ? "tray whose host went away" : "no tray");
    if (tray_host_gone) {
      // The tray was made at start-up; its host has quit since.
      h.app.tray = std::make_unique<TrayIcon>(nullptr, TrayHandler{{}, h.shared, {}});
    }
    h.click(kCloseButton);
    EXPECT_TRUE(h.sent(gui::ViewportCommand::Kind::Close));
    EXPECT_FALSE(h.sent(gui::ViewportCommand::Kind::Visible));
    h.click(minimise_button);
    EXPECT_TRUE(h.sent(gui::ViewportCommand::Kind::Minimized));
    EXPECT_FALSE(h.sent(gui::ViewportCommand::Kind::Visible));
    h.frame({window_close});
    EXPECT_FALSE(h.sent(gui::ViewportCommand::Kind::CancelClose));
    EXPECT_FALSE(h.sent(gui::ViewportCommand::Kind::Visible));
  }
}

// The window's picture at 1x, as the user sees it.
gui::RgbaImage picture(const AppHarness& h) {
  gui::Renderer renderer;
  for (const auto& t : h.output.textures_delta.set) renderer.set_texture(t.id, *t.image);
  return renderer.render(h.output.shapes, {360, 480}, 1);
}

// The page spans x 22..338; the scroll bar has its own room right of it, so it neither takes the
// clicks of the controls at the page's edge nor hides them, and the page's clip leaves whole the
// outlines drawn just outside a control's edge.
TEST(MainWindow, TheScrollBarKeepsToItsRoomBesideThePage) {
  for (const char* theme : kStyleThemes) {
    SCOPED_TRACE(theme);
    AppHarness h(themed(theme));
    h.app.page_open = true;
    h.app.page = Page::Options;  // taller than its view
    h.frame({gui::event::PointerMoved{{5, 200}}});
    const gui::RgbaImage away = picture(h);
    h.frame({gui::event::PointerMoved{{180, 46}}});  // on the page, above its first row
    const gui::RgbaImage over = picture(h);
    int changed = 0, leftmost = 360;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 360; ++x) {
        if (away.pixel(x, y) != over.pixel(x, y)) {
          ++changed;
          leftmost = std::min(leftmost, x);
        }
      }
    }
    EXPECT_GT(changed, 0) << "the bar shows while the pointer is on the page";
    EXPECT_GE(leftmost, 342);

    // The right end of the first switch's track, and the ink outline just outside it.
    const float row_y = h.text_box("Always on Top").center().y;
    const auto edge = away.pixel(338, static_cast<int>(row_y));
    const auto ink = style_ink(active_theme(h.app.saved_config).style);
    const gui::Color32 surface = to_color32(active_theme(h.app.saved_config).surface);
    if (ink) {
      EXPECT_NEAR(edge[0], ink->r, 24);
      EXPECT_NEAR(edge[1], ink->g, 24);
      EXPECT_NEAR(edge[2], ink->b, 24);
    } else {
      EXPECT_EQ(edge, (std::array<std::uint8_t, 4>{surface.r, surface.g, surface.b, 255}));
    }

    // The bar, dragged down in its room, scrolls the page.
    const gui::Pos2 grab{347, 60}, to{347, 300};
    h.frame({gui::event::PointerMoved{grab}});
    h.frame({gui::event::PointerButton{grab, gui::PointerButton::Primary, true, {}}});
    h.frame({gui::event::PointerMoved{to}});
    h.frame({gui::event::PointerButton{to, gui::PointerButton::Primary, false, {}}});
    const gui::TextShape* first = h.find_text("Always on Top");
    EXPECT_TRUE(first == nullptr || first->pos.y < row_y - 100);
  }
}

TEST(Confetti, TimelineColoursAndFade) {
  const gui::Rect screen = gui::Rect::from_min_size({0, 0}, {360, 480});
  const Theme theme = default_theme_for_style(ThemeStyle::Standard);
  EXPECT_TRUE(confetti_pieces(screen, theme, 0).empty());
  EXPECT_TRUE(confetti_pieces(screen, theme, 2.8f).empty());

  auto mid = confetti_pieces(screen, theme, 1.0f);
  ASSERT_FALSE(mid.empty());
  for (const auto& p : mid) {
    if (p.index % 7 == 0) {
      EXPECT_EQ(p.color, to_color32(theme.accent));
    } else {
      EXPECT_EQ(p.color.a, 255);
    }
  }
  // Two calls at the same moment draw the same pieces.
  auto again = confetti_pieces(screen, theme, 1.0f);
  ASSERT_EQ(again.size(), mid.size());
  EXPECT_EQ(again[3].corners[2], mid[3].corners[2]);

  for (const auto& p : confetti_pieces(screen, theme, 2.5f)) {
    EXPECT_LT(p.color.a, 255);  // fading during the last 30 %
  }
}

TEST(Confetti, StartsOnlyWhenTheShownRankImprovesOnTheSameDay) {
  AppHarness h;
  h.app.page_open = true;
  h.app.page = Page::Leaderboard;
  auto set_rank = [&](std::optional<std::uint32_t> rank, const char* day = "2026-12-16") {
    auto s = h.shared.lock();
    Leaderboard board;
    board.day = *parse_day_key(day);
    if (rank) {
      Entry you;
      you.rank = rank;
      you.you = true;
      board.you = you;
    }
    s->board.leaderboard = board;
  };
  set_rank(3);
  h.frame();
  EXPECT_FALSE(h.app.confetti_start);  // the first board seen
  set_rank(3);
  h.frame();
  EXPECT_FALSE(h.app.confetti_start);  // no better
  set_rank(2, "2026-12-17");
  h.frame();
  EXPECT_FALSE(h.app.confetti_start);  // another day

  h.app.page = Page::About;  // hidden: nothing recorded
  set_rank(1, "2026-12-17");
  h.frame();
  EXPECT_FALSE(h.app.confetti_start);
  h.app.page = Page::Leaderboard;
  h.frame();
  EXPECT_TRUE(h.app.confetti_start);  // the improvement shows once the board does

  h.app.confetti_start.reset();
  set_rank(std::nullopt);
  h.frame();
  EXPECT_FALSE(h.app.last_board_day);
}

}  // namespace
}  // namespace quill::ui
