#pragma once
// The Activity page: today's minutes, a bar chart of one week that moves back week by week, four
// counters, the all-time line and the ticked goals by day. Read-only over the shared state; its
// one piece of state (how many weeks back the chart is) lives in the app object.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "gui/ui.h"
#include "records/history.h"
#include "records/theme.h"

namespace quill::ui {

// Draws the page into the Ui (inside the page's scroll area). `weeks_back` moves with the
// "Earlier" and "Later" buttons; with `scroll_to_goals` the scroll area keeps the goal history at
// the top of the view. `today` is the local date of the frame.
void stats_page(gui::Ui& ui, std::uint64_t& weeks_back, bool scroll_to_goals, const AppState& state,
                const Theme& theme, Day today);

// ---- The pure parts, apart for tests. Weekdays are numbered from Monday: Monday 0 … Sunday 6.

inline constexpr unsigned kSunday = 6;

// The locale's first weekday, asked once per run; none when it has no answer.
std::optional<unsigned> first_weekday();

unsigned monday_based_weekday(Day day);
// The first day of the week holding `today`; the week starts on Sunday when `first` is none.
Day week_start(Day today, std::optional<unsigned> first);
// The first day of the week shown `weeks_back` weeks before the one starting at `current`.
// A count that would leave the calendar gives its earliest week that still starts inside it.
Day shown_week_start(Day current, std::uint64_t weeks_back);
// start, start + 1, … start + n − 1 days, ending early at the calendar's last day.
std::vector<Day> consecutive_dates(Day start, std::size_t n);

// English date texts, whatever the locale.
std::string weekday_abbrev(Day day);         // "Mon"
std::string tooltip_date(Day day);           // "Mon, Mar 3, 2025"
std::string short_date(Day day);             // "Mon, 3 Mar"
std::string goal_day_label(Day day);         // "3 March 25"
std::string week_label(Day start, Day end);  // "Mar 3 – Mar 9, 2025"

struct ChartScale {
  std::uint32_t step = 15;  // minutes between grid lines
  std::uint32_t lines = 2;
  std::uint32_t top = 30;  // minutes at the chart's top
  friend bool operator==(const ChartScale&, const ChartScale&) = default;
};
ChartScale chart_scale(std::uint32_t largest_minutes);

std::string grid_label(std::uint32_t minutes);       // "15m", "1h", "1.5h"
std::string bar_value_label(std::uint32_t minutes);  // "45m", "2h", "1h 5m"
std::string duration_text(std::uint32_t minutes);    // "45 min", "2 h", "1 h 5 min"
std::string day_tooltip(Day day, Totals totals);
std::string all_time_line(Totals totals);

}  // namespace quill::ui
