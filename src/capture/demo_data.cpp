/*
 * Makes up the records that fill the screens in demo and story captures: a history, goals,
 * leaderboards and a player's profile. Dates are counted back from the day the caller passes in,
 * and the names and figures come mostly from the fixed tables at the top. The board builders turn
 * table rows into entries; story_board also adds the user's own row, sorts by minutes and only
 * then assigns ranks.
 */
#include "capture/demo_data.h"

#include <algorithm>

namespace quill {

namespace {

const std::vector<DemoRow> kDemoBoard = {{"Priya", 150, 6}, {"Marcus", 125, 5}, {"Ada", 100, 4},
                                         {"Yuki", 75, 3},   {"Tomas", 50, 2},   {"Noor", 25, 1}};
// Matched to kDemoBoard by index, so the two tables need the same length and order.
const std::uint32_t kDemoHearts[] = {3, 0, 2, 1, 0, 1};

const std::vector<StoryRival> kRivals = {{"Priya", 200, 9, 11},
                                         {"Marcus", 196, 6, 8},
                                         {"Yuki", 192, 5, 6},
                                         {"Tomas", 188, 4, 5},
                                         {"Noor", 184, 2, 3}};
// Each value falls between two rivals' minutes, so position n ends at rank n: position 3 gives
// 194, below Marcus's 196 and above Yuki's 192. Changing either table can break this.
const std::uint32_t kStoryMinutes[] = {205, 198, 194, 190, 186, 180};
const std::uint32_t kStoryHearts[] = {21, 18, 16, 13, 10, 8};

// Going through sys_days carries the subtraction across month and year ends.
Day days_before(Day day, int n) {
  return Day{std::chrono::sys_days{day} - std::chrono::days{n}};
}

}  // namespace

History demo_history(Day today) {
  History history;
  Xorshift32 rng;
  for (int k = 0; k < 150; ++k) {
    std::uint32_t x = rng.next();
    // The last digit of x picks the kind of day: 0 to 2 is a day off, 3 to 5 gives 1 to 3
    // sessions, 6 to 8 gives 3 to 6, and 9 gives 8 to 10. For x = 19, r is 9 and n is 19 % 3 + 8 =
    // 9, which makes 225 minutes.
    std::uint32_t r = x % 10;
    std::uint32_t n = 0;
    if (r >= 3 && r <= 5) {
      n = x % 3 + 1;
    } else if (r >= 6 && r <= 8) {
      n = x % 4 + 3;
    } else if (r == 9) {
      n = x % 3 + 8;
    }
    for (std::uint32_t s = 0; s < n; ++s) {
      // Reached only when n is above 0, so this loop creates no record for a day off.
      DayStat& stat = day_stat_mut(history, days_before(today, k), "demo");
      stat.minutes += 25;
      stat.sessions += 1;
    }
  }
  return history;
}

GoalLog demo_goals(Day today) {
  GoalLog log;
  add_goal_done(log, days_before(today, 2), "Outline the quarterly report");
  add_goal_done(log, days_before(today, 1), "Review the pull requests");
  add_goal_done(log, days_before(today, 1), "Fix the login bug");
  add_goal_done(log, today, "Draft the launch notes");
  add_goal_done(log, today, "Reply to the design feedback");
  return log;
}

std::vector<Entry> demo_leaderboard_rows(const std::vector<DemoRow>& rows, std::size_t start) {
  std::vector<Entry> entries;
  // Rows beyond the end of kDemoHearts are dropped. Rank and id follow the index in the full
  // table, so a start of 2 begins with rank 3 and "demo-2".
  for (std::size_t i = start; i < rows.size() && i < std::size(kDemoHearts); ++i) {
    Entry e;
    e.rank = static_cast<std::uint32_t>(i + 1);
    e.name = std::string(rows[i].name);
    e.minutes = rows[i].minutes;
    e.sessions = rows[i].sessions;
    // Matched by name, so renaming Ada or Marcus in the table needs the same change here.
    e.you = rows[i].name == "Ada";
    e.id = "demo-" + std::to_string(i);
    e.hearts = kDemoHearts[i];
    e.hearted = rows[i].name == "Marcus";
    entries.push_back(std::move(e));
  }
  return entries;
}

// Leaves rank unset, because the order is not final until the user's own row has been added and
// sorted in.
std::vector<Entry> story_leaderboard_rows(const std::vector<StoryRival>& rivals,
                                          bool last_position) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < rivals.size(); ++i) {
    Entry e;
    e.name = std::string(rivals[i].name);
    e.minutes = rivals[i].minutes;
    // Whole sessions of 25 minutes, rounded down: 196 minutes give 7.
    e.sessions = rivals[i].minutes / 25;
    e.id = "story-" + std::to_string(i);
    e.hearts = last_position ? rivals[i].hearts_last : rivals[i].hearts_early;
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<HeartSent> demo_heart_sent_rows(const std::vector<DemoHeart>& hearts) {
  std::vector<HeartSent> rows;
  for (const auto& h : hearts) {
    HeartSent s;
    s.id = "demo-" + std::string(h.name);
    s.name = std::string(h.name);
    s.count = h.count;
    rows.push_back(std::move(s));
  }
  return rows;
}

void sort_entries_by_minutes(std::vector<Entry>& entries) {
  // A stable sort keeps entries with equal minutes in the order they were added.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.minutes > b.minutes; });
}

std::vector<Entry> demo_board() {
  return demo_leaderboard_rows(kDemoBoard, 0);
}

std::vector<Entry> story_board(std::uint32_t position) {
  // Keeps n - 1 inside the six-entry tables: 0 counts as 1, and 9 as 6.
  std::uint32_t n = std::clamp<std::uint32_t>(position, 1, 6);
  std::vector<Entry> rows = story_leaderboard_rows(kRivals, n == 6);
  Entry me;
  me.name = "Me";
  me.id = "story-you";
  me.you = true;
  me.minutes = kStoryMinutes[n - 1];
  me.hearts = kStoryHearts[n - 1];
  me.sessions = me.minutes / 25;
  rows.push_back(std::move(me));
  sort_entries_by_minutes(rows);
  // Must follow the sort, since ranks are simply the final positions counted from 1.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].rank = static_cast<std::uint32_t>(i + 1);
  return rows;
}

ProfileView demo_player_profile(Day day) {
  PlayerProfile p;
  p.id = "demo-Priya";
  p.name = "Priya";
  p.bio = "Medical student. Early mornings, long rounds and too much tea.";
  // Newest day first; the day two days back has no entry, so the list shows a gap.
  p.days = {
      HeartDay{day, demo_heart_sent_rows({{"Marcus", 4}, {"Ada", 2}})},
      HeartDay{days_before(day, 1), demo_heart_sent_rows({{"Yuki", 3}})},
      HeartDay{days_before(day, 3), demo_heart_sent_rows({{"Tomas", 5}, {"Noor", 1}})},
  };
  ProfileView view;
  view.id = "demo-Priya";
  view.profile = std::move(p);
  return view;
}

}  // namespace quill
