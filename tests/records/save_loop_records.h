#pragma once
// The records the save loop writes in its round n: every part of each says n, and they grow with
// n, so that a file left by a killed save is either some round's whole record or not one at all.
#include <cstddef>
#include <string>

#include "records/config.h"
#include "records/day_key.h"
#include "records/history.h"

namespace quill::test {

inline constexpr int kMaxRound = 300;

inline Day day_of_round(int i) {
  Day day{std::chrono::year{2020}, std::chrono::month{1}, std::chrono::day{1}};
  for (int k = 1; k < i; ++k) day = next_day(day);
  return day;
}

// n days, each with n sessions on one computer.
inline History history_of_round(int n) {
  History h;
  Day day = day_of_round(1);
  for (int i = 1; i <= n; ++i, day = next_day(day)) {
    DayStat& stat = day_stat_mut(h, day, "loop-device");
    stat.sessions = static_cast<std::uint32_t>(n);
    stat.minutes = static_cast<std::uint32_t>(n) * 25;
  }
  return h;
}

// n days, each with the goal "goal n".
inline GoalLog goals_of_round(int n) {
  GoalLog log;
  Day day = day_of_round(1);
  for (int i = 1; i <= n; ++i, day = next_day(day))
    add_goal_done(log, day, "goal " + std::to_string(n));
  return log;
}

// A biography of n letters and the device id "device-n".
inline Config config_of_round(int n) {
  Config c;
  c.account.bio = std::string(static_cast<std::size_t>(n) * 8, 'b');
  c.device_id = "device-" + std::to_string(n);
  return c;
}

// The round whose record this is, or 0 when it is no round's.
inline int round_of(const History& h) {
  const int n = static_cast<int>(h.days.size());
  return n >= 1 && h == history_of_round(n) ? n : 0;
}
inline int round_of(const GoalLog& log) {
  const int n = static_cast<int>(log.days.size());
  return n >= 1 && log == goals_of_round(n) ? n : 0;
}
inline int round_of(const Config& c) {
  const int n = static_cast<int>(c.account.bio.size() / 8);
  return n >= 1 && c == config_of_round(n) ? n : 0;
}

}  // namespace quill::test
