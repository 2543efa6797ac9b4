/*
 * Checks the sample history, boards and profile behind demo captures, then how seeding turns a
 * page name and environment settings into an application state. The generator tests call their
 * functions directly, while the seeding tests go through seed(), which supplies a map in place of
 * the real environment together with a fixed instant and day. With the clock fixed, totals,
 * streaks and deadlines can be compared with exact numbers.
 */
#include <gtest/gtest.h>

#include <map>

#include "capture/demo_data.h"
#include "capture/demo_seed.h"
#include "core/timer.h"

namespace quill {
namespace {

const Day kToday = *parse_day_key("2026-12-16");

// The map is captured by value, so the lookup outlives the caller's copy. A name missing from the
// map gives no value, while one mapped to "" gives an empty string; the paused scene below relies
// on that difference.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

struct Seeded {
  AppState state = new_app_state(Config{}, History{}, std::nullopt);
  Instant now = Instant(std::chrono::hours(1000));
};

Seeded seed(std::optional<std::string> page, std::map<std::string, std::string> vars = {}) {
  Seeded s;
  // Both switches are set before seeding so that the first seeding test can tell that seeding
  // itself turned them off.
  s.state.persist = true;
  s.state.notifications_allowed = true;
  CaptureConfig capture;
  capture.path = "out.png";
  capture.page = std::move(page);
  seed_demo_state(capture, s.state, DemoMoment{s.now, kToday, "2026-12-16 09:30"}, env_of(vars));
  return s;
}

std::vector<std::uint32_t> hearts_of(const std::vector<Entry>& rows) {
  std::vector<std::uint32_t> h;
  for (const auto& r : rows) h.push_back(r.hearts);
  return h;
}

TEST(DemoData, GeneratedHistoryMatchesItsCheckValues) {
  History h = demo_history(kToday);
  std::vector<std::uint32_t> newest;
  Day d = kToday;
  // Walks backwards from kToday, so newest[0] is today. The six non-zero days in front of the 0
  // are the streak of 6 expected below.
  for (int i = 0; i < 7; ++i, d = previous_day(d)) newest.push_back(day_totals(h, d).sessions);
  EXPECT_EQ(newest, (std::vector<std::uint32_t>{5, 2, 3, 5, 6, 1, 0}));
  // Sessions come first, then minutes: 451 sessions of 25 minutes make 11275.
  EXPECT_EQ(all_time_totals(h), (Totals{451, 451 * 25}));
  EXPECT_EQ(h.days.size(), 111u);
  EXPECT_EQ(day_streak(h, kToday), 6u);
  EXPECT_EQ(day_totals(h, kToday), (Totals{5, 125}));
}

TEST(DemoData, BoardsAndProfile) {
  auto board = demo_board();
  ASSERT_EQ(board.size(), 6u);
  EXPECT_EQ(board[1].name, "Marcus");
  EXPECT_TRUE(board[1].hearted);
  EXPECT_EQ(board[1].hearts, 0u);
  EXPECT_TRUE(board[2].you);
  EXPECT_EQ(board[5].id, "demo-5");
  EXPECT_EQ(board[5].rank, 6u);

  // me_at is a zero-based row, while rank counts from 1. Positions 0 and 1 both land on the first
  // row, and 6 and 9 both on the last of the six, so a position past the end still gives a full
  // board.
  struct Case {
    std::uint32_t position;
    std::size_t me_at;
    std::uint32_t me_minutes, me_hearts;
    std::vector<std::uint32_t> rival_hearts;
  } cases[] = {
      {0, 0, 205, 21, {11, 8, 6, 5, 3}}, {1, 0, 205, 21, {11, 8, 6, 5, 3}},
      {3, 2, 194, 16, {11, 8, 6, 5, 3}}, {6, 5, 180, 8, {9, 6, 5, 4, 2}},
      {9, 5, 180, 8, {9, 6, 5, 4, 2}},
  };
  for (const auto& c : cases) {
    auto rows = story_board(c.position);
    ASSERT_EQ(rows.size(), 6u);
    const Entry& me = rows[c.me_at];
    EXPECT_EQ(me.name, "Me") << c.position;
    EXPECT_EQ(me.minutes, c.me_minutes);
    EXPECT_EQ(me.hearts, c.me_hearts);
    EXPECT_EQ(me.rank, c.me_at + 1);
    // Integer division drops the unfinished round: 194 minutes give 7 sessions, with 19 minutes
    // left over.
    EXPECT_EQ(me.sessions, c.me_minutes / 25);
    // me refers into rows, so its checks must come before this erase. The rivals that remain keep
    // their board order, and the first is story-0 even where Me led.
    rows.erase(rows.begin() + static_cast<long>(c.me_at));
    EXPECT_EQ(hearts_of(rows), c.rival_hearts) << c.position;
    EXPECT_EQ(rows[0].name, "Priya");
    EXPECT_EQ(rows[0].id, "story-0");
  }

  auto entry = [](const char* name, std::uint32_t minutes) {
    Entry e;
    e.name = name;
    e.minutes = minutes;
    return e;
  };
  // The two entries with 5 minutes must keep their input order behind the 9, giving "bac"; an
  // unstable sort could swap them.
  std::vector<Entry> tie = {entry("a", 5), entry("b", 9), entry("c", 5)};
  sort_entries_by_minutes(tie);
  EXPECT_EQ(tie[0].name + tie[1].name + tie[2].name, "bac");

  ProfileView view = demo_player_profile(kToday);
  ASSERT_TRUE(view.profile);
  ASSERT_EQ(view.profile->days.size(), 3u);
  // Index 2 lies three days before kToday, so the three listed days cannot be today and the two
  // days just before it.
  EXPECT_EQ(view.profile->days[2].day, *parse_day_key("2026-12-13"));
  EXPECT_EQ(view.profile->days[0].sent[0].id, "demo-Marcus");
  EXPECT_EQ(view.profile->days[0].sent[0].count, 4u);
}

TEST(DemoSeed, StateWithoutAScene) {
  Seeded s = seed(std::nullopt, {{"VANT_UPDATE", "0.7.0"}});
  EXPECT_FALSE(s.state.persist);
  EXPECT_FALSE(s.state.notifications_allowed);
  EXPECT_FALSE(s.state.sound_sender);
  EXPECT_EQ(s.state.config.account.display_name, "Ada");
  EXPECT_EQ(std::string(kDemoEmail).size(), 15u);
  EXPECT_EQ(std::string(kDemoGoogleSignInPage).size(), 44u);
  EXPECT_EQ(s.state.config.account.last_sync, "2026-12-16 09:30");
  ASSERT_TRUE(s.state.board.leaderboard);
  EXPECT_EQ(s.state.board.leaderboard->you->name, "Ada");
  EXPECT_EQ(s.state.board.leaderboard->players, 6u);
  EXPECT_EQ(s.state.goal_log.days.size(), 3u);
  // Must stop the test on failure, since std::get on another alternative would throw.
  ASSERT_TRUE(std::holds_alternative<update::Available>(s.state.update_state));
  EXPECT_EQ(std::get<update::Available>(s.state.update_state).release.version, "0.7.0");
  EXPECT_FALSE(s.state.running);
}

TEST(DemoSeed, StoryAndScenes) {
  // A story value that is not a number still switches the account name to "Me", but leaves the
  // board as it is without a story.
  Seeded word = seed(std::nullopt, {{"VANT_STORY", "lots"}});
  EXPECT_EQ(word.state.config.account.display_name, "Me");
  EXPECT_EQ(word.state.board.leaderboard->you->name, "Ada");  // the plain board

  // The signin scene wins over the story: name and token end up empty although VANT_STORY is set.
  Seeded signin = seed("signin", {{"VANT_STORY", "2"}});
  EXPECT_EQ(signin.state.config.account.display_name, "");
  EXPECT_TRUE(signin.state.config.account.token.empty());

  Seeded browser = seed("browser");
  EXPECT_EQ(browser.state.sign_in_status, RequestStatus::done(kDemoGoogleSignInPage));

  Seeded running = seed("running", {{"VANT_GOAL", "Write"}});
  EXPECT_TRUE(running.state.running);
  EXPECT_EQ(running.state.goal, "Write");
  ASSERT_TRUE(running.state.deadline);
  // Without VANT_ELAPSED the scene is 500 seconds into a 25-minute round: 1500 - 500 leaves 1000
  // seconds.
  EXPECT_EQ(*running.state.deadline - running.now, std::chrono::seconds(25 * 60 - 500));

  // VANT_PAUSED counts by being present, even when empty. The elapsed time may carry a plus sign:
  // 1500 - 60 seconds leaves 24 minutes.
  Seeded paused = seed("running", {{"VANT_PAUSED", ""}, {"VANT_ELAPSED", "+60"}});
  EXPECT_FALSE(paused.state.running);
  EXPECT_EQ(paused.state.remaining, std::chrono::seconds(24 * 60));

  Seeded achieved = seed("achieved");
  EXPECT_TRUE(achieved.state.goal_done);
  EXPECT_EQ(achieved.state.phase, Phase::ShortBreak);
  EXPECT_FALSE(achieved.state.running);
  // One finished round more than the generated history has for today: 5 sessions and 125 minutes
  // become 6 and 150.
  EXPECT_EQ(day_totals(achieved.state.history, kToday), (Totals{6, 150}));
  auto today_goals = achieved.state.goal_log.days[kToday];
  EXPECT_EQ(today_goals.back(), "Draft the launch notes");

  // A goal of spaces counts as no goal, so nothing is marked done and today's log holds two goals.
  Seeded blank = seed("achieved", {{"VANT_GOAL", "   "}});
  EXPECT_FALSE(blank.state.goal_done);
  EXPECT_EQ(blank.state.goal_log.days[kToday].size(), 2u);
}

}  // namespace
}  // namespace quill
