/*
 * Draws the statistics page from the recorded history: today's minutes, a week of daily bars,
 * session counters, the all-time total and the ticked-off goals. stats_page works out two weeks,
 * the one holding today and the one shown, which lies weeks_back weeks earlier, and passes them
 * down to the drawing helpers. The history and the goal log are read, not changed; the caller's
 * weeks_back is what the arrows write. They do so after the shown week has been computed, so a
 * click takes effect on the next frame. The date, scale and text functions do no drawing and hold
 * the rules for calendar limits, rounding and wording.
 */
#include "ui/pages/stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "gui/painter.h"
#include "gui/widgets/label.h"
#include "platform/first_weekday.h"
#include "ui/kit/chart_style.h"
#include "ui/kit/colors.h"
#include "ui/kit/fonts.h"
#include "ui/kit/icons.h"
#include "ui/kit/widgets.h"

namespace quill::ui {
namespace {

using gui::Color32;
using gui::FontId;
using gui::Pos2;
using gui::Rect;
using std::chrono::days;
using std::chrono::sys_days;

// English names, so the page reads the same in every locale.
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
constexpr const char* kMonthAbbrevs[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Monday first, to match the index from monday_based_weekday.
constexpr const char* kWeekdayAbbrevs[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

constexpr Color32 kFlameColor = Color32::from_rgb(245, 124, 31);
// The height of a bar that reaches the top of the scale. The base line sits 120 points below the
// chart's top, so 16 points stay free above such a bar for its value label.
constexpr float kPlotHeight = 104.0f;

// The range of dates that std::chrono::year can hold. sys_days can count past either end, but such
// a day cannot be turned back into a Day, so the date helpers compare against these first.
const sys_days kFirstDay{std::chrono::year::min() / std::chrono::January / 1};
const sys_days kLastDay{std::chrono::year::max() / std::chrono::December / 31};

// Chrono months count from 1 and the name tables from 0. The month must be valid: a month of 0
// would wrap round and index far outside the tables.
unsigned month_index(Day day) {
  return static_cast<unsigned>(day.month()) - 1;
}

std::string month_day(Day day) {  // "%b %-d"
  return std::string(kMonthAbbrevs[month_index(day)]) + " " +
         std::to_string(static_cast<unsigned>(day.day()));
}

std::string month_day_year(Day day) {  // "%b %-d, %Y"
  return month_day(day) + ", " + std::to_string(static_cast<int>(day.year()));
}

// A number of minutes as hours, written shortest: 90 → "1.5", 75 → "1.25".
std::string shortest_hours(std::uint32_t minutes) {
  const double hours = minutes / 60.0;
  char buf[32];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, hours);
    if (std::strtod(buf, nullptr) == hours) break;
  }
  return buf;
}

// The font of the weekday names and grid labels. Sketch and Editorial have a face of their own;
// the other styles share the proportional one.
FontId label_font(ThemeStyle style) {
  switch (style) {
    case ThemeStyle::Sketch:
      return {11.5f, gui::FontFamily::named(kHandFamily)};
    case ThemeStyle::Editorial:
      return {11.0f, gui::FontFamily::named(kSerifFamily)};
    case ThemeStyle::Standard:
    case ThemeStyle::PencilArt:
      break;
  }
  return FontId::proportional(10.0f);
}

// The font of the value above a bar, half a point larger than label_font gives for the same style.
FontId value_font(ThemeStyle style) {
  switch (style) {
    case ThemeStyle::Sketch:
      return {12.0f, gui::FontFamily::named(kHandFamily)};
    case ThemeStyle::Editorial:
      return {11.5f, gui::FontFamily::named(kSerifFamily)};
    case ThemeStyle::Standard:
    case ThemeStyle::PencilArt:
      break;
  }
  return FontId::proportional(10.5f);
}

void draw_header(gui::Ui& ui, const Theme& theme, std::uint32_t today_minutes) {
  const Rect box = ui.allocate_space({ui.available_width(), 46});
  gui::Painter painter = ui.painter();
  const FontId big = FontId::proportional(28);
  const std::string number = std::to_string(today_minutes);
  // The flame and the number differ in colour and are drawn separately, so both are measured first
  // to centre them as one group. The colour passed here does not matter, as just the widths are
  // used.
  const float flame_w = painter.layout_no_wrap("\xF0\x9F\x94\xA5", big, kFlameColor)->size().x;
  const float number_w = painter.layout_no_wrap(number, big, kFlameColor)->size().x;
  const float total = flame_w + 2 + number_w;
  const float cx = box.center().x;
  // With a flame 30 wide and a number 32 wide the group is 64 wide and starts 34.5 left of the
  // centre: half its width plus a fixed shift of 2.5.
  const float x = cx - total / 2 - 2.5f;
  painter.text({x, box.min.y + 15}, gui::kLeftCenter, "\xF0\x9F\x94\xA5", big, kFlameColor);
  painter.text({x + flame_w + 2, box.min.y + 15}, gui::kLeftCenter, number, big,
               to_color32(theme.text));
  painter.text({cx, box.min.y + 38}, gui::kCenterCenter, "minutes today",
               FontId::proportional(11.5f), to_color32(theme.text_dim));
}

void draw_week_row(gui::Ui& ui, const Theme& theme, std::uint64_t& weeks_back, Day start, Day end,
                   bool has_earlier) {
  const Rect row = ui.allocate_space({ui.available_width(), 26});
  const float cy = row.center().y;
  ui.painter().text({row.center().x, cy}, gui::kCenterCenter, week_label(start, end),
                    FontId::proportional(12.5f), to_color32(theme.text_dim));

  if (has_earlier) {
    const Rect square = Rect::from_center_size({row.min.x + 10, cy}, {26, 26});
    gui::Response earlier = icon_button(ui, square, Icon::Back, theme, false);
    earlier.on_hover_text("Earlier");
    // The label above already shows the old week; the new count is picked up when the page is next
    // drawn.
    if (earlier.clicked) ++weeks_back;
  }
  // Besides hiding the arrow on the current week, this check keeps the unsigned count from
  // wrapping below zero.
  if (weeks_back > 0) {
    const Rect square = Rect::from_center_size({row.max.x - 10, cy}, {26, 26});
    // Cutting the square to the clip rectangle keeps a part that is scrolled out of view from
    // taking clicks.
    gui::Response later =
        ui.interact(square.intersect(ui.clip_rect()), ui.id().with("later"), gui::Sense::clicks());
    if (later.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
    later.on_hover_text("Later");
    const Pos2 c = square.center();
    const gui::Stroke stroke(1.6f, to_color32(later.hovered ? theme.text : theme.text_dim));
    gui::Painter painter = ui.painter();
    painter.line_segment({c.x - 4, c.y - 8}, {c.x + 4, c.y}, stroke);
    painter.line_segment({c.x + 4, c.y}, {c.x - 4, c.y + 8}, stroke);
    if (later.clicked) --weeks_back;
  }
}

void draw_chart(gui::Ui& ui, const Theme& theme, const History& history,
                const std::vector<Day>& dates, Day today) {
  const Rect box = ui.allocate_space({ui.available_width(), 138});
  const float left = box.min.x, top = box.min.y, bottom = box.min.y + 138;
  // The 30 points on the left hold the grid labels, which end at 24; the 18 points below y0 hold
  // the weekday names.
  const float x0 = left + 30, x1 = box.max.x - 4, y0 = top + 120;
  gui::Painter painter = ui.painter();
  const FontId labels = label_font(theme.style);
  const FontId values = value_font(theme.style);
  const Color32 text = to_color32(theme.text), text_dim = to_color32(theme.text_dim);

  // All seven days are summed before anything is drawn, because the scale depends on the largest
  // of them. The entries stay parallel to dates and are used again for the bars and tooltips.
  std::vector<Totals> totals;
  std::uint32_t largest = 0;
  for (Day d : dates) {
    totals.push_back(day_totals(history, d));
    largest = std::max(largest, totals.back().minutes);
  }
  const ChartScale scale = chart_scale(largest);

  for (std::uint32_t i = 1; i <= scale.lines; ++i) {
    const float y = y0 - static_cast<float>(i) * kPlotHeight / static_cast<float>(scale.lines);
    paint_style_line(painter, false, theme, i, {x0, y}, {x1, y});
    painter.text({left + 24, y}, gui::kRightCenter, grid_label(i * scale.step), labels, text_dim);
  }

  // Divided by seven rather than by dates.size(), so the columns keep their width when the
  // calendar's end cuts the week short.
  const float slot = (x1 - x0) / 7;
  for (std::size_t j = 0; j < dates.size(); ++j) {
    const float xj = x0 + (static_cast<float>(j) + 0.5f) * slot;
    const Rect column = Rect::from_min_max({xj - slot / 2, top}, {xj + slot / 2, bottom});
    // The hover area covers the full height of the column, so a day with a short bar or none can
    // still be pointed at.
    gui::Response hover = ui.interact(column.intersect(ui.clip_rect()),
                                      ui.id().with("day-column").with(j), gui::Sense::hover());
    // Days after today are drawn, but get no emphasis and no tooltip.
    const bool future = dates[j] > today;
    const bool emphasised = dates[j] == today || (hover.hovered && !future);
    painter.text({xj, bottom}, gui::kCenterBottom, weekday_abbrev(dates[j]), labels,
                 emphasised ? text : text_dim);

    const std::uint32_t minutes = totals[j].minutes;
    // Keyed by the column, so a new week eases each bar from the old week's height.
    const float fraction = ui.ctx().animate_value_with_time(
        ui.id().with("day-bar").with(j),
        static_cast<float>(minutes) / static_cast<float>(scale.top), 0.3f);
    float h = fraction * kPlotHeight;
    // Keeps a short day visible: 10 minutes on a 1440-minute scale would be about 0.7 points tall
    // and fail the check below. A day without minutes has no such floor, so a bar easing down to
    // zero can vanish.
    if (minutes != 0) h = std::max(h, 3.0f);
    if (h >= 1) {
      paint_style_bar(painter, Rect::from_min_max({xj - 11, y0 - h}, {xj + 11, y0}), emphasised,
                      theme, static_cast<std::uint32_t>(j + 1));
    }
    if (emphasised && minutes > 0) {
      painter.text({xj, y0 - h - 4}, gui::kCenterBottom, bar_value_label(minutes), values, text);
    }
    if (!future) hover.on_hover_text(day_tooltip(dates[j], totals[j]));
  }
  // Drawn after the bars so that it lies over their feet.
  paint_style_line(painter, true, theme, 0, {x0, y0}, {x1, y0});
}

// 21 points, or smaller so that a long count (a six-digit all-time total) keeps inside its card.
float counter_font_size(const gui::Painter& painter, std::uint32_t value, float card_width) {
  constexpr float kSize = 21.0f, kPadding = 6.0f;
  // A card 70.5 wide leaves 58.5 for the text. A number 78 wide at 21 points is then scaled by
  // 0.75 to 15.75 points. On a card too narrow for its padding the room is not positive, and the
  // loop is skipped because scaling by it would give a zero or negative size.
  const float room = card_width - 2 * kPadding;
  const std::string text = std::to_string(value);
  float size = kSize;
  // Widths grow almost in proportion to the size; a further step takes up what hinting adds.
  for (int step = 0; step < 3 && room > 0; ++step) {
    const float width =
        painter.layout_no_wrap(text, FontId::proportional(size), Color32{})->size().x;
    if (width <= room) break;
    size *= room / width;
  }
  return size;
}

// The counters show sessions, not minutes. "This Week" is the week holding today, whichever week
// the chart shows, so paging back does not change the cards.
void draw_counters(gui::Ui& ui, const Theme& theme, const History& history, Day today,
                   Day current_week) {
  const Rect box = ui.allocate_space({ui.available_width(), 50});
  const float w = box.width(), mid = box.center().y;
  // Four cards with three gaps of 6 between them.
  const float cw = (w - 18) / 4;
  std::uint32_t week_sessions = 0;
  for (Day d : consecutive_dates(current_week, 7)) week_sessions += day_totals(history, d).sessions;
  const struct {
    const char* caption;
    std::uint32_t value;
  } cards[] = {
      {"Today", day_totals(history, today).sessions},
      {"This Week", week_sessions},
      {"Day Streak", day_streak(history, today)},
      {"All Time", all_time_totals(history).sessions},
  };
  gui::Painter painter = ui.painter();
  const Color32 fill = mix_color(theme.surface, theme.muted, 0.16f);
  const std::optional<Color32> ink = style_ink(theme.style);
  for (std::size_t k = 0; k < std::size(cards); ++k) {
    const float x = box.min.x + static_cast<float>(k) * (cw + 6);
    const Rect card = Rect::from_min_max({x, box.min.y}, {x + cw, box.max.y});
    painter.rect(card, gui::CornerRadius::same(7), fill,
                 ink ? gui::Stroke(1.3f, *ink) : gui::Stroke{});
    const float cx = card.center().x;
    painter.text({cx, mid - 7}, gui::kCenterCenter, std::to_string(cards[k].value),
                 FontId::proportional(counter_font_size(painter, cards[k].value, cw)),
                 to_color32(theme.text));
    painter.text({cx, mid + 13}, gui::kCenterCenter, cards[k].caption, FontId::proportional(10.5f),
                 to_color32(theme.text_dim));
  }
}

void draw_goal_history(gui::Ui& ui, const Theme& theme, const GoalLog& log) {
  section_heading(ui, "Goal history", theme);
  if (log.days.empty()) {
    ui.vertical_centered([&](gui::Ui& c) {
      c.label(gui::RichText("Goals you tick off will be listed here.")
                  .size(12.5f)
                  .color(to_color32(theme.text_dim)));
    });
    return;
  }
  // Walks the log from its back, so the latest day comes first; the goals within a day keep their
  // stored order.
  for (auto day = log.days.rbegin(); day != log.days.rend(); ++day) {
    ui.label(gui::RichText(goal_day_label(day->first)).size(12).color(to_color32(theme.text_dim)));
    for (const std::string& goal : day->second) {
      // Aligned to the top so that the dot stays beside the first line when a long goal wraps.
      ui.with_layout(gui::Layout::left_to_right(gui::Align::Min), [&](gui::Ui& row) {
        const Rect dot = row.allocate_space({10, 18});
        row.painter().circle_filled(dot.center(), 2.5f, to_color32(theme.focus));
        row.add(gui::Label(gui::RichText(goal).size(14).color(to_color32(theme.text)).as_written())
                    .wrap(true));
      });
    }
    ui.add_space(8);
  }
}

}  // namespace

// The platform is asked once per run and the answer is kept, even when it is none, so a locale
// changed meanwhile is not noticed. call_once makes the first call safe from several threads.
std::optional<unsigned> first_weekday() {
  static std::once_flag once;
  static std::optional<unsigned> value;
  std::call_once(once, [] { value = platform::locale_first_weekday(); });
  return value;
}

// ISO numbers Monday 1 to Sunday 7; this gives 0 to 6.
unsigned monday_based_weekday(Day day) {
  return std::chrono::weekday(sys_days(day)).iso_encoding() - 1;
}

// `first` counts from Monday as 0 and falls back to Sunday when the locale gives none. Adding 7
// before subtracting keeps the unsigned value from wrapping: for a Wednesday (2) and weeks that
// start on Saturday (5), (2 + 7 - 5) % 7 steps back 4 days.
Day week_start(Day today, std::optional<unsigned> first) {
  const unsigned f = first.value_or(kSunday);
  const unsigned back = (monday_based_weekday(today) + 7 - f) % 7;
  return Day(sys_days(today) - days(back));
}

Day shown_week_start(Day current, std::uint64_t weeks_back) {
  // Past the calendar's first day the chart stays on the earliest week that starts inside it
  // (so "Later" still walks back from there); nothing earlier exists to show.
  const auto room = static_cast<std::uint64_t>((sys_days(current) - kFirstDay).count()) / 7;
  // room is in whole weeks: with 20 days before `current` it is 2, so a weeks_back of 5 moves 14
  // days. Limiting the count before the multiplication also keeps a huge one from overflowing the
  // signed day count.
  const std::uint64_t weeks = std::min(weeks_back, room);
  return Day(sys_days(current) - days(7 * static_cast<std::int64_t>(weeks)));
}

// Returns fewer than n dates when the calendar ends first, and none when start lies outside it, so
// callers must not count on n entries. Stepping in sys_days carries over month and year ends.
std::vector<Day> consecutive_dates(Day start, std::size_t n) {
  std::vector<Day> out;
  sys_days d(start);
  for (std::size_t i = 0; i < n && d >= kFirstDay && d <= kLastDay; ++i, d += days(1)) {
    out.push_back(Day(d));
  }
  return out;
}

std::string weekday_abbrev(Day day) {
  return kWeekdayAbbrevs[monday_based_weekday(day)];
}

std::string tooltip_date(Day day) {
  return weekday_abbrev(day) + ", " + month_day_year(day);
}

std::string short_date(Day day) {
  return weekday_abbrev(day) + ", " + std::to_string(static_cast<unsigned>(day.day())) + " " +
         kMonthAbbrevs[month_index(day)];
}

std::string goal_day_label(Day day) {
  // The second modulo brings the remainder of a negative year into 0 to 99, so two digits always
  // fit the buffer. 2005 becomes "05".
  const int yy = (static_cast<int>(day.year()) % 100 + 100) % 100;
  char year[4];
  std::snprintf(year, sizeof year, "%02d", yy);
  return std::to_string(static_cast<unsigned>(day.day())) + " " + kMonthNames[month_index(day)] +
         " " + year;
}

// The first date carries its year when the week crosses a new year, as in "Dec 29, 2025 – Jan 4,
// 2026"; otherwise the year stands once, at the end.
std::string week_label(Day start, Day end) {
  const std::string first = start.year() == end.year() ? month_day(start) : month_day_year(start);
  return first + " \xE2\x80\x93 " + month_day_year(end);
}

// The steps keep the grid at four lines or fewer up to 1440 minutes; beyond that lines are added.
// 250 minutes takes step 120, rounds up to 3 lines and tops out at 360. The minimum of two lines
// gives an empty week a top of 30, so draw_chart never divides by zero.
ChartScale chart_scale(std::uint32_t largest_minutes) {
  const std::uint32_t m = largest_minutes;
  std::uint32_t step = 360;
  if (m <= 60) {
    step = 15;
  } else if (m <= 120) {
    step = 30;
  } else if (m <= 240) {
    step = 60;
  } else if (m <= 480) {
    step = 120;
  } else if (m <= 720) {
    step = 180;
  } else if (m <= 960) {
    step = 240;
  }
  const std::uint32_t lines = std::max<std::uint32_t>(2, (m + step - 1) / step);
  return {step, lines, lines * step};
}

std::string grid_label(std::uint32_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + "m";
  return shortest_hours(minutes) + "h";
}

// Whole hours drop the minutes: 45 gives "45m", 120 gives "2h" and 95 gives "1h 35m".
// duration_text splits the same way with longer units.
std::string bar_value_label(std::uint32_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + "m";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + "h";
  return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

std::string duration_text(std::uint32_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + " min";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + " h";
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

// The session count picks the wording, so a day with one session of 0 minutes still reads as a
// session.
std::string day_tooltip(Day day, Totals totals) {
  const std::string date = tooltip_date(day);
  if (totals.sessions == 0) return "No focus sessions on " + date;
  const std::string d = duration_text(totals.minutes);
  if (totals.sessions == 1) return "1 focus session (" + d + ") on " + date;
  return std::to_string(totals.sessions) + " focus sessions (" + d + ") on " + date;
}

std::string all_time_line(Totals totals) {
  return duration_text(totals.minutes) + " of focus across " + std::to_string(totals.sessions) +
         " sessions";
}

void stats_page(gui::Ui& ui, std::uint64_t& weeks_back, bool scroll_to_goals, const AppState& state,
                const Theme& theme, Day today) {
  const History& history = state.history;
  const Day current_week = week_start(today, first_weekday());

  draw_header(ui, theme, day_totals(history, today).minutes);
  ui.add_space(2);

  const Day start = shown_week_start(current_week, weeks_back);
  const std::vector<Day> dates = consecutive_dates(start, 7);
  // Tests for an empty history first, since begin() must not be dereferenced then. The days are
  // taken to be in date order, which makes the first one the earliest.
  const bool has_earlier = !history.days.empty() && history.days.begin()->first < start;
  draw_week_row(ui, theme, weeks_back, start, dates.back(), has_earlier);

  draw_chart(ui, theme, history, dates, today);
  ui.add_space(8);

  draw_counters(ui, theme, history, today, current_week);
  ui.add_space(6);

  ui.vertical_centered([&](gui::Ui& c) {
    c.label(gui::RichText(all_time_line(all_time_totals(history)))
                .size(12.5f)
                .color(to_color32(theme.text_dim)));
  });
  ui.add_space(14);

  // Must come before the goal section is drawn: it scrolls to the current cursor, which is where
  // the section's heading will start.
  if (scroll_to_goals) ui.scroll_to_cursor(gui::Align::Min);
  draw_goal_history(ui, theme, state.goal_log);
}

}  // namespace quill::ui
