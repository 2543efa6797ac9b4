#include "records/day_key.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace quill {

using namespace std::chrono;

std::string day_key(Day day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return buf;
}

std::optional<Day> parse_day_key(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t len) -> int {
    int n = 0;
    for (std::size_t i = from; i < from + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return -1;
      n = n * 10 + (t[i] - '0');
    }
    return n;
  };
  int y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  Day day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
  if (!day.ok()) return std::nullopt;
  return day;
}

Day previous_day(Day d) {
  return Day{sys_days{d} - days{1}};
}
Day next_day(Day d) {
  return Day{sys_days{d} + days{1}};
}

void reload_time_zone() {
  // localtime_r reads the zone only once per process, so tzset() is called again; but tzset()
  // looks at the zone file each time, and the date is asked for ten times a second while a
  // timer runs. The file is looked at again once a second; TZ is compared at every call.
  static std::mutex mutex;
  static std::optional<std::string> last_tz;
  static std::optional<steady_clock::time_point> last_reload;
  std::lock_guard lock(mutex);
  const char* tz = std::getenv("TZ");
  const std::optional<std::string> now_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
  const steady_clock::time_point now = steady_clock::now();
  if (last_reload && now_tz == last_tz && now - *last_reload < seconds(1)) return;
  tzset();
  last_tz = now_tz;
  last_reload = now;
}

Day local_day(system_clock::time_point when) {
  std::time_t t = system_clock::to_time_t(when);
  std::tm tm{};
  reload_time_zone();
  localtime_r(&t, &tm);
  return Day{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
             std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

Day local_today() {
  return local_day(system_clock::now());
}

}  // namespace quill
