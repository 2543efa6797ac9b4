#include "platform/first_weekday.h"

#include <langinfo.h>
#include <locale.h>

#include <chrono>

namespace quill::platform {

std::optional<unsigned> first_weekday_from_week_settings(unsigned first_weekday,
                                                         std::uint32_t week_1stday) {
  if (first_weekday < 1 || first_weekday > 7 || week_1stday / 10000 > 9999) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(week_1stday / 10000)),
                                         std::chrono::month((week_1stday / 100) % 100),
                                         std::chrono::day(week_1stday % 100)};
  if (!date.ok()) return std::nullopt;
  // iso_encoding: Monday 1 … Sunday 7.
  const unsigned day_one = std::chrono::weekday(std::chrono::sys_days(date)).iso_encoding() - 1;
  return (day_one + first_weekday - 1) % 7;
}

std::optional<unsigned> locale_first_weekday() {
  // A locale object of our own: the program may never have called setlocale, and must not
  // change what the rest of it formats with.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return std::nullopt;
  const char* first = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc);
  // This item is a 32-bit number stored in a pointer-sized slot: only its low 32 bits are set.
  const auto week_1stday = static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, loc)));
  const unsigned first_weekday = first != nullptr ? static_cast<unsigned char>(first[0]) : 0;
  freelocale(loc);
  return first_weekday_from_week_settings(first_weekday, week_1stday);
}

}  // namespace quill::platform
