/*
 * Computes totals and streaks from counts kept per day and device, and merges two copies of them
 * or of the goal lists. A day's figure is the sum over its devices, which lets the merge work
 * entry by entry. Both merges change their first argument in place and only add or raise, so
 * repeating one with the same input changes nothing more.
 */
#include "records/history.h"

#include <algorithm>

namespace quill {

namespace {

Totals sum_day(const std::map<std::string, DayStat>& devices) {
  Totals t;
  for (const auto& [id, stat] : devices) {
    t.sessions += stat.sessions;  // unsigned: wraps on overflow
    t.minutes += stat.minutes;
  }
  return t;
}

std::uint32_t sessions_on(const History& history, Day day) {
  auto it = history.days.find(day);
  return it == history.days.end() ? 0 : sum_day(it->second).sessions;
}

}  // namespace

Totals day_totals(const History& history, Day day) {
  auto it = history.days.find(day);
  return it == history.days.end() ? Totals{} : sum_day(it->second);
}

Totals all_time_totals(const History& history) {
  Totals t;
  for (const auto& [day, devices] : history.days) {
    Totals d = sum_day(devices);
    t.sessions += d.sessions;
    t.minutes += d.minutes;
  }
  return t;
}

// With sessions on the 3rd and 4th and none yet on the 5th, asking on the 5th gives 2.
std::uint32_t day_streak(const History& history, Day today) {
  // Today's first round may still be running: the streak then counts from yesterday.
  Day d = sessions_on(history, today) > 0 ? today : previous_day(today);
  std::uint32_t count = 0;
  while (sessions_on(history, d) > 0) {
    ++count;
    d = previous_day(d);
  }
  return count;
}

// Inserts a zero entry for a new day or device, so a mere lookup would change the history.
DayStat& day_stat_mut(History& history, Day day, const std::string& device_id) {
  return history.days[day][device_id];
}

void merge_history(History& local, const History& incoming) {
  for (const auto& [day, devices] : incoming.days) {
    auto& mine = local.days[day];
    for (const auto& [id, stat] : devices) {
      DayStat& entry = mine[id];
      // The larger count wins, not the sum, since both sides may hold the same sessions: 3 and 5
      // give 5.
      entry.sessions = std::max(entry.sessions, stat.sessions);
      entry.minutes = std::max(entry.minutes, stat.minutes);
    }
  }
}

void add_goal_done(GoalLog& log, Day day, const std::string& text) {
  log.days[day].push_back(text);
}

// Searches backwards from the latest day, so of several equal texts the newest goes.
bool remove_goal_done(GoalLog& log, const std::string& text) {
  for (auto day = log.days.rbegin(); day != log.days.rend(); ++day) {
    auto& list = day->second;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (*it != text) continue;
      // A reverse iterator's base() points one element past it, hence the std::next.
      list.erase(std::next(it).base());
      if (list.empty()) log.days.erase(std::next(day).base());
      return true;
    }
  }
  return false;
}

void merge_goals(GoalLog& local, const GoalLog& incoming) {
  for (const auto& [day, texts] : incoming.days) {
    auto& mine = local.days[day];
    for (const auto& text : texts) {
      if (std::find(mine.begin(), mine.end(), text) == mine.end()) mine.push_back(text);
    }
  }
}

}  // namespace quill
