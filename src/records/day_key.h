#pragma once
// Calendar days and their text form "YYYY-MM-DD".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

using Day = std::chrono::year_month_day;

std::string day_key(Day day);
// Exactly four-digit year, two-digit month and day joined by hyphens, and a real date.
std::optional<Day> parse_day_key(std::string_view text);
Day previous_day(Day day);
Day next_day(Day day);
// Makes localtime_r() follow the time zone in force: a change of TZ at once, a change of the
// system's zone file (TZ unset, or naming a file) within a second.
void reload_time_zone();
// The local calendar date at a wall-clock instant, in the time zone in force at the call.
Day local_day(std::chrono::system_clock::time_point when);
Day local_today();

}  // namespace quill
