/*
 * Drives the tray menu's event handler directly, without a real tray icon. A fixture builds an app
 * state, a set of menu ids and a handler whose three actions only append to a call log, so a test
 * can check both what was called and in which order. Each event is sent with an explicit time,
 * which makes the expected deadlines exact. Files go to a temporary home, where the Quit tests
 * look for the saved settings and history.
 */
#include "tray/tray_menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/timer.h"
#include "records/config.h"
#include "records/history.h"
#include "support/temp_home.h"
#include "tray/tray_icon.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

class TrayMenuTest : public ::testing::Test {
 protected:
  TrayMenuTest() : shared_(make_state()), ids_(fresh_ids()), handler_{ids_, shared_, {}} {
    handler_.actions.show_window = [this] { calls_.push_back("show"); };
    handler_.actions.request_repaint = [this] { calls_.push_back("repaint"); };
    // Unlike a real exit this returns, so a test carries on after Quit and would see a later
    // repaint in the log.
    handler_.actions.exit_process = [this](int status) {
      calls_.push_back("exit " + std::to_string(status));
      // Everything is on disk before the process ends.
      config_on_disk_ = home_.exists("config.json");
      history_on_disk_ = home_.exists("history.json");
    };
  }

  // The menu itself is dropped; only the ids it filled in are kept.
  static TrayMenuIds fresh_ids() {
    TrayMenuIds ids;
    build_tray_menu(ids);
    return ids;
  }

  static AppState make_state() {
    Config config;
    config.device_id = "0123456789abcdef";
    AppState state = new_app_state(config, History{}, std::nullopt);
    // With this off, Quit writes no files, so the saving tests depend on it.
    state.persist = true;
    return state;
  }

  void press(TrayMenuId id) { on_tray_menu_event(handler_, id, t0_); }

  test::TempHome home_;
  SharedState shared_;
  TrayMenuIds ids_;
  TrayHandler handler_;
  std::vector<std::string> calls_;
  bool config_on_disk_ = false;
  bool history_on_disk_ = false;
  // Well past the clock's zero, so that a test can also use moments before it, such as three
  // minutes earlier.
  const Instant t0_ = Instant{} + 100h;
};

TEST_F(TrayMenuTest, MenuHasTheSixEntriesInOrder) {
  TrayMenuIds ids;
  const platform::TrayMenu menu = build_tray_menu(ids);
  const auto& e = menu.entries();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].text, "Show Quillbloom");
  EXPECT_TRUE(e[1].is_separator());
  EXPECT_EQ(e[2].text, "Start / Pause");
  EXPECT_EQ(e[3].text, "Skip Round");
  EXPECT_TRUE(e[4].is_separator());
  EXPECT_EQ(e[5].text, "Quit");
  EXPECT_EQ(ids.show, e[0].id);
  EXPECT_EQ(ids.start_pause, e[2].id);
  EXPECT_EQ(ids.skip_round, e[3].id);
  EXPECT_EQ(ids.quit, e[5].id);
  // A second menu's ids never match the first one's.
  EXPECT_NE(ids.show, ids_.show);
}

TEST_F(TrayMenuTest, StartPauseTogglesTheTimerAndRepaints) {
  press(ids_.start_pause);
  {
    // The inner block releases the lock before the next event, which works on the same shared
    // state.
    auto s = shared_.lock();
    EXPECT_TRUE(s->running);
    EXPECT_EQ(s->deadline, t0_ + 25min);
  }
  on_tray_menu_event(handler_, ids_.start_pause, t0_ + 10s);
  {
    auto s = shared_.lock();
    EXPECT_FALSE(s->running);
    // Pausing keeps what was left: the deadline at 25 min less the pause at 10 s gives 24 min 50
    // s.
    EXPECT_EQ(s->remaining, 25min - 10s);
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"repaint", "repaint"}));
}

TEST_F(TrayMenuTest, SkipOnARunningFocusRoundClearsTheGoalAndStartsTheBreak) {
  {
    auto s = shared_.lock();
    s->goal = "draft the intro";
    // Started three minutes before the skip, so the focus deadline is 22 min after t0_. The
    // break's 5 min must count from the skip, not from that start.
    toggle_running(*s, t0_ - 3min);
  }
  press(ids_.skip_round);
  auto s = shared_.lock();
  EXPECT_EQ(s->phase, Phase::ShortBreak);
  EXPECT_TRUE(s->running);
  EXPECT_EQ(s->deadline, t0_ + 5min);
  EXPECT_EQ(s->goal, "");
  EXPECT_FALSE(s->goal_done);
  EXPECT_EQ(calls_, (std::vector<std::string>{"repaint"}));
}

TEST_F(TrayMenuTest, SkipOnAPausedBreakSetsUpTheNextFocusRoundPaused) {
  {
    auto s = shared_.lock();
    s->goal = "next goal";
    set_up_round(*s, Phase::ShortBreak);
  }
  press(ids_.skip_round);
  auto s = shared_.lock();
  EXPECT_EQ(s->phase, Phase::Focus);
  EXPECT_EQ(s->round, 2u);
  EXPECT_FALSE(s->running);
  EXPECT_EQ(s->remaining, 25min);
  EXPECT_FALSE(s->deadline.has_value());
  // Only a focus round's skip drops the goal.
  EXPECT_EQ(s->goal, "next goal");
}

TEST_F(TrayMenuTest, ShowShowsTheWindowAndLeavesTheTimerAlone) {
  press(ids_.show);
  EXPECT_EQ(calls_, (std::vector<std::string>{"show", "repaint"}));
  EXPECT_FALSE(shared_.lock()->running);
}

TEST_F(TrayMenuTest, UnknownIdsOnlyRepaint) {
  for (TrayMenuId id : {TrayMenuId{0}, ids_.quit + 1000}) {
    calls_.clear();
    press(id);
    EXPECT_EQ(calls_, (std::vector<std::string>{"repaint"})) << id;
  }
  auto s = shared_.lock();
  EXPECT_FALSE(s->running);
  EXPECT_EQ(s->phase, Phase::Focus);
  EXPECT_EQ(s->round, 1u);
  // Persisting is on here, so a missing file means that nothing was saved.
  EXPECT_FALSE(home_.exists("config.json"));
}

TEST_F(TrayMenuTest, QuitSavesSettingsAndHistoryThenExitsWithZero) {
  const Day day = std::chrono::year{2024} / 3 / 9;
  {
    auto s = shared_.lock();
    // Differs from the default of 25, so reading 40 back proves that the value came from disk.
    s->config.focus_min = 40;
    day_stat_mut(s->history, day, s->config.device_id) = {2, 50};
  }
  press(ids_.quit);
  EXPECT_EQ(calls_, (std::vector<std::string>{"exit 0"}));  // no repaint after Quit
  EXPECT_TRUE(config_on_disk_);
  EXPECT_TRUE(history_on_disk_);
  EXPECT_EQ(load_config().focus_min, 40u);
  EXPECT_EQ(load_history(), shared_.lock()->history);
}

TEST_F(TrayMenuTest, QuitWithoutPersistWritesNothing) {
  shared_.lock()->persist = false;
  press(ids_.quit);
  EXPECT_EQ(calls_, (std::vector<std::string>{"exit 0"}));
  // Not even the data directory may be created.
  EXPECT_FALSE(std::filesystem::exists(home_.data()));
}

TEST_F(TrayMenuTest, QuitEndsTheRealProcessWithStatusZero) {
  handler_.actions = {};  // the program's own end_process
  shared_.lock()->config.focus_min = 33;
  // The exit runs in a child process, so its changes in memory are lost here; the file it saved
  // remains and is read back below.
  EXPECT_EXIT(press(ids_.quit), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(load_config().focus_min, 33u);
}

}  // namespace
}  // namespace quill
