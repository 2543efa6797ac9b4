#pragma once
// The first day of the week that the user's locale (LC_TIME) asks for.
#include <cstdint>
#include <optional>

namespace quill::platform {

// Weekdays are numbered from Monday: Monday 0 … Sunday 6.

// The locale's two week settings turned into the first weekday: `week_1stday` is a date written
// as the number yyyymmdd whose weekday is day 1 of the locale's week, `first_weekday` counts from
// there (1 is that day itself … 7). None when either makes no sense.
std::optional<unsigned> first_weekday_from_week_settings(unsigned first_weekday,
                                                         std::uint32_t week_1stday);

// Asks the locale that the environment names for LC_TIME (LC_ALL, LC_TIME, LANG), without
// touching the process's own locale. None when that locale cannot be loaded. Reads the locale
// files at each call: callers keep the answer.
std::optional<unsigned> locale_first_weekday();

}  // namespace quill::platform
