#include <gtest/gtest.h>

#include "app_harness.h"
#include "theme/catalogue.h"
#include "ui/colors.h"
#include "ui/window.h"

namespace quill::ui {
namespace {

using namespace testing;

TEST(MainWindow, TitleBarOpensPagesAndBackClosesThem) {
  AppHarness h;
  h.frame();
  EXPECT_TRUE(h.shows_text("Quillbloom"));

  h.click(kSecondSlot);  // the trophy
  EXPECT_TRUE(h.app.page_open);
  EXPECT_EQ(h.app.page, Page::Leaderboard);
  h.frame();
  EXPECT_TRUE(h.shows_text("Leaderboard"));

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
  h.click(kLeftSlot);
  EXPECT_FALSE(h.app.page_open);

  h.click(kLeftSlot);  // signed out: the person button opens the Account page
  EXPECT_EQ(h.app.page, Page::Account);
  EXPECT_TRUE(h.app.account_form.scroll_to_top);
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
    h.frame();
    EXPECT_TRUE(h.shows_text(c.title)) << c.title;
  }
}

TEST(MainWindow, CloseAndMinimiseWithoutATray) {
  Config config;
  config.close_to_tray = true;
  config.minimize_to_tray = true;
  AppHarness h(config);
  h.app.window_view = true;  // a window but no tray: the buttons cannot hide it
  h.frame({gui::event::PointerMoved{kCloseButton}});
  h.frame({gui::event::PointerButton{kCloseButton, gui::PointerButton::Primary, true, {}},
           gui::event::PointerButton{kCloseButton, gui::PointerButton::Primary, false, {}}});
  EXPECT_TRUE(h.sent(gui::ViewportCommand::Kind::Close));
  EXPECT_FALSE(h.sent(gui::ViewportCommand::Kind::Visible));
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
