#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_harness.h"
#include "records/catalogue.h"
#include "records/history.h"
#include "ui/kit/colors.h"
#include "ui/pages/stats.h"
#include "ui/window.h"

namespace quill::ui {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using testing::AppHarness;
using testing::drawn_as_written;

Day d(const char* key) {
  return *parse_day_key(key);
}
Day plus(Day day, int n) {
  return Day(sys_days(day) + days(n));
}

// ---- The pure parts.

TEST(StatsDates, WeekStartsOnTheFirstWeekday) {
  constexpr unsigned kMonday = 0;
  struct Case {
    const char* today;
    std::optional<unsigned> first;
    const char* start;
  } cases[] = {
      {"2025-03-05", kMonday, "2025-03-03"},       // a Wednesday, Monday first
      {"2025-03-05", kSunday, "2025-03-02"},       // Sunday first
      {"2025-03-05", std::nullopt, "2025-03-02"},  // no setting: Sunday
      {"2025-03-03", kMonday, "2025-03-03"},       // the first weekday itself
      {"2025-03-09", kMonday, "2025-03-03"},       // a Sunday ends a Monday week
      {"2025-03-08", kSunday, "2025-03-02"},       // a Saturday ends a Sunday week
      {"2025-01-01", kMonday, "2024-12-30"},       // across New Year
  };
  for (const Case& c : cases) {
    EXPECT_EQ(week_start(d(c.today), c.first), d(c.start)) << c.today;
  }
}

TEST(StatsDates, WeeksBackAndTheCalendarsEnds) {
  EXPECT_EQ(shown_week_start(d("2025-03-02"), 0), d("2025-03-02"));
  EXPECT_EQ(shown_week_start(d("2025-03-02"), 1), d("2025-02-23"));
  EXPECT_EQ(shown_week_start(d("2025-03-02"), 10), d("2024-12-22"));

  // A count that leaves the calendar shows its earliest week starting on the same weekday.
  const Day earliest = shown_week_start(d("2025-03-02"), UINT64_MAX);
  EXPECT_TRUE(earliest.ok());
  EXPECT_EQ(earliest.year(), std::chrono::year::min());
  EXPECT_EQ(monday_based_weekday(earliest), kSunday);
  EXPECT_LT(sys_days(earliest) - sys_days(std::chrono::year::min() / 1 / 1), days(7));
  EXPECT_EQ(consecutive_dates(earliest, 7).size(), 7u);

  const std::vector<Day> week = consecutive_dates(d("2024-12-29"), 7);
  ASSERT_EQ(week.size(), 7u);
  EXPECT_EQ(week.front(), d("2024-12-29"));
  EXPECT_EQ(week.back(), d("2025-01-04"));
  // The calendar's last days: the list stops there.
  const Day near_end = std::chrono::year::max() / 12 / 29;
  EXPECT_EQ(consecutive_dates(near_end, 7).size(), 3u);
}

TEST(StatsTexts, DatesAreEnglishWhateverTheLocale) {
  EXPECT_EQ(week_label(d("2024-12-29"), d("2025-01-04")), "Dec 29, 2024 \xE2\x80\x93 Jan 4, 2025");
  EXPECT_EQ(week_label(d("2025-03-03"), d("2025-03-09")), "Mar 3 \xE2\x80\x93 Mar 9, 2025");
  EXPECT_EQ(week_label(d("2025-09-28"), d("2025-10-04")), "Sep 28 \xE2\x80\x93 Oct 4, 2025");
  EXPECT_EQ(goal_day_label(d("2025-03-03")), "3 March 25");
  EXPECT_EQ(goal_day_label(d("2009-11-30")), "30 November 09");
  EXPECT_EQ(tooltip_date(d("2025-03-05")), "Wed, Mar 5, 2025");
  const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(weekday_abbrev(plus(d("2025-03-03"), i)), names[i]);
}

TEST(StatsTexts, ChartScaleAndGridLabels) {
  struct Case {
    std::uint32_t largest;
    ChartScale scale;
    std::vector<std::string> labels;
  } cases[] = {
      {0, {15, 2, 30}, {"15m", "30m"}},
      {60, {15, 4, 60}, {"15m", "30m", "45m", "1h"}},
      {61, {30, 3, 90}, {"30m", "1h", "1.5h"}},
      {120, {30, 4, 120}, {"30m", "1h", "1.5h", "2h"}},
      {121, {60, 3, 180}, {"1h", "2h", "3h"}},
      {240, {60, 4, 240}, {"1h", "2h", "3h", "4h"}},
      {480, {120, 4, 480}, {"2h", "4h", "6h", "8h"}},
      {481, {180, 3, 540}, {"3h", "6h", "9h"}},
      {720, {180, 4, 720}, {"3h", "6h", "9h", "12h"}},
      {721, {240, 4, 960}, {"4h", "8h", "12h", "16h"}},
      {960, {240, 4, 960}, {"4h", "8h", "12h", "16h"}},
      {961, {360, 3, 1080}, {"6h", "12h", "18h"}},
  };
  for (const Case& c : cases) {
    const ChartScale s = chart_scale(c.largest);
    EXPECT_EQ(s, c.scale) << c.largest;
    std::vector<std::string> labels;
    for (std::uint32_t i = 1; i <= s.lines; ++i) labels.push_back(grid_label(i * s.step));
    EXPECT_EQ(labels, c.labels) << c.largest;
  }
  EXPECT_EQ(grid_label(75), "1.25h");
  EXPECT_EQ(grid_label(100), "1.6666666666666667h");
}

TEST(StatsTexts, BarLabelsTooltipsAndTheAllTimeLine) {
  struct Case {
    std::uint32_t minutes;
    const char* bar;
    const char* duration;
  } cases[] = {{1, "1m", "1 min"},         {59, "59m", "59 min"},       {60, "1h", "1 h"},
               {61, "1h 1m", "1 h 1 min"}, {125, "2h 5m", "2 h 5 min"}, {180, "3h", "3 h"}};
  for (const Case& c : cases) {
    EXPECT_EQ(bar_value_label(c.minutes), c.bar);
    EXPECT_EQ(duration_text(c.minutes), c.duration);
  }
  const Day day = d("2025-03-05");
  EXPECT_EQ(day_tooltip(day, {0, 0}), "No focus sessions on Wed, Mar 5, 2025");
  EXPECT_EQ(day_tooltip(day, {1, 59}), "1 focus session (59 min) on Wed, Mar 5, 2025");
  EXPECT_EQ(day_tooltip(day, {3, 61}), "3 focus sessions (1 h 1 min) on Wed, Mar 5, 2025");
  EXPECT_EQ(all_time_line({1, 25}), "25 min of focus across 1 sessions");
  EXPECT_EQ(all_time_line({0, 0}), "0 min of focus across 0 sessions");
  EXPECT_EQ(all_time_line({451, 11275}), "187 h 55 min of focus across 451 sessions");
}

// ---- The page in whole frames.

// In the right half of "Later" (centred 10 points in from the page's right edge), next to the
// scroll bar's room once the page is taller than its view.
constexpr float kLaterX = 338 - 3;

// The Activity page open in a standard theme, with the week that the locale gives.
struct StatsView {
  explicit StatsView(std::uint64_t weeks_back = 0) : h(config()) {
    h.app.page_open = true;
    h.app.page = ui::Page::Activity;
    h.app.weeks_back = weeks_back;
    start = week_start(testing::test_today(), first_weekday());
  }
  static Config config() {
    Config c;
    c.theme = "Milk Foam";
    return c;
  }
  void add(Day day, std::uint32_t sessions, std::uint32_t minutes) {
    DayStat& s = day_stat_mut(h.shared.lock()->history, day, "this-device");
    s.sessions = sessions;
    s.minutes = minutes;
  }
  const gui::TextShape* text(const std::string& t) const { return h.find_text(t); }
  gui::Rect box(const std::string& t) const { return h.text_box(t); }
  std::string label(std::uint64_t weeks) const {
    const Day s = shown_week_start(start, weeks);
    return week_label(s, plus(s, 6));
  }
  // Rests the pointer on a point long enough for its hover text.
  void hover(gui::Pos2 at) {
    h.frame({gui::event::PointerMoved{at}});
    for (int i = 0; i < 7; ++i) h.frame();
  }
  float week_row_y() const { return box(label(h.app.weeks_back)).center().y; }
  // The value on the counter card with this caption: the text centred just above it.
  std::string counter(const std::string& caption) const {
    const gui::Rect under = box(caption);
    for (const auto& s : h.shapes) {
      const auto* t = s.as<gui::TextShape>();
      if (!t) continue;
      const gui::Rect r = gui::Rect::from_min_size(t->pos, t->galley->size());
      if (std::fabs(r.center().x - under.center().x) < 1 && r.center().y < under.center().y &&
          r.center().y > under.center().y - 30) {
        return t->galley->text();
      }
    }
    return {};
  }
  // The bars: rectangles 22 points wide.
  std::vector<gui::Rect> bars() const {
    std::vector<gui::Rect> out;
    for (const auto& s : h.shapes) {
      if (const auto* r = s.as<gui::RectShape>(); r && std::fabs(r->rect.width() - 22) < 0.01f) {
        out.push_back(r->rect);
      }
    }
    return out;
  }

  AppHarness h;
  Day start;
};

TEST(StatsPage, EarlierAndLaterShowOnlyWhenThereIsSomewhereToGo) {
  struct Case {
    int earliest_offset;  // the history's earliest day, from the current week's start
    std::uint64_t weeks_back;
    bool earlier, later;
  } cases[] = {
      {0, 0, false, false},  // history begins inside the shown week
      {-1, 0, true, false},  // one day before it
      {-1, 1, false, true},  // the week before holds that day: nothing older
      {-8, 1, true, true},
  };
  for (const Case& c : cases) {
    StatsView p(c.weeks_back);
    p.add(plus(p.start, c.earliest_offset), 0, 0);  // an empty day still counts as history
    p.add(p.start, 1, 25);
    p.h.frame();
    const float y = p.week_row_y();
    p.hover({22 + 10, y});
    EXPECT_EQ(p.h.shows_text("Earlier"), c.earlier) << c.earliest_offset << " " << c.weeks_back;
    p.hover({kLaterX, y});
    EXPECT_EQ(p.h.shows_text("Later"), c.later) << c.earliest_offset << " " << c.weeks_back;
  }
}

TEST(StatsPage, EarlierAndLaterMoveTheWeekAtOnce) {
  StatsView p;
  p.add(plus(p.start, -20), 1, 30);
  p.h.frame();
  ASSERT_TRUE(p.h.shows_text(p.label(0)));
  const float y = p.week_row_y();

  p.h.click({22 + 10, y});
  EXPECT_EQ(p.h.app.weeks_back, 1u);
  EXPECT_TRUE(p.h.shows_text(p.label(1)));
  EXPECT_FALSE(p.h.shows_text(p.label(0)));

  p.h.click({22 + 10, y});
  EXPECT_TRUE(p.h.shows_text(p.label(2)));

  p.h.click({kLaterX, y});
  EXPECT_EQ(p.h.app.weeks_back, 1u);
  EXPECT_TRUE(p.h.shows_text(p.label(1)));
  p.h.click({kLaterX, y});
  EXPECT_EQ(p.h.app.weeks_back, 0u);
  EXPECT_TRUE(p.h.shows_text(p.label(0)));
}

TEST(StatsPage, AMinuteGetsAVisibleBarAndNothingGetsNone) {
  StatsView p;
  const Day today = testing::test_today();
  // The days before today in the shown week: the first holds one minute, the second nothing.
  ASSERT_GE(sys_days(today) - sys_days(p.start), days(2));
  p.add(p.start, 1, 1);
  p.add(plus(p.start, 1), 1, 0);
  p.add(today, 4, 240);
  for (int i = 0; i < 6; ++i) p.h.frame();  // past the bars' easing

  auto bar_at = [&](Day day) -> std::optional<gui::Rect> {
    const float x = p.box(weekday_abbrev(day)).center().x;
    for (const gui::Rect& r : p.bars()) {
      if (std::fabs(r.center().x - x) < 0.5f) return r;
    }
    return std::nullopt;
  };
  const auto minute = bar_at(p.start);
  ASSERT_TRUE(minute);
  EXPECT_GE(minute->height(), 3.0f);
  EXPECT_LT(minute->height(), 3.5f);  // 1/240 of the plot would be under half a point
  EXPECT_FALSE(bar_at(plus(p.start, 1)));
  const auto full = bar_at(today);
  ASSERT_TRUE(full);
  EXPECT_NEAR(full->height(), 104.0f, 0.01f);
  EXPECT_EQ(minute->max.y, full->max.y);  // one baseline
}

TEST(StatsPage, HoveringAFutureDayEmphasisesNothing) {
  StatsView p;
  const Day today = testing::test_today();
  const Day tomorrow = plus(today, 1);
  const Day yesterday = plus(today, -1);
  ASSERT_LT(sys_days(tomorrow) - sys_days(p.start), days(7));
  ASSERT_GE(yesterday, p.start);
  p.add(tomorrow, 1, 25);  // another device's minutes can land there
  for (int i = 0; i < 4; ++i) p.h.frame();
  const Theme theme = active_theme(StatsView::config());
  const gui::Color32 text = to_color32(theme.text), dim = to_color32(theme.text_dim);
  const float below_bars = p.box(weekday_abbrev(today)).min.y - 20;

  p.hover({p.box(weekday_abbrev(tomorrow)).center().x, below_bars});
  EXPECT_EQ(p.text(weekday_abbrev(tomorrow))->fallback_color, dim);
  EXPECT_FALSE(p.h.shows_text("25m"));
  EXPECT_FALSE(p.h.shows_text(day_tooltip(tomorrow, {1, 25})));

  // A past day reacts: its label lights up and its tooltip shows.
  p.hover({p.box(weekday_abbrev(yesterday)).center().x, below_bars});
  EXPECT_EQ(p.text(weekday_abbrev(yesterday))->fallback_color, text);
  EXPECT_TRUE(p.h.shows_text(day_tooltip(yesterday, {0, 0})));
  EXPECT_EQ(p.text(weekday_abbrev(today))->fallback_color, text);  // today always
}

// A goal as the user typed it: an x between digits, an arrow of two characters, a Chinese name.
const std::string kWrittenGoal = "Cut 3x5 cards -> \xE6\x9D\x8E\xE9\x9B\xB7";

TEST(StatsPage, GoalHistoryNewestFirstWithRepeatsAndScrolledIntoView) {
  for (bool scroll : {false, true}) {
    StatsView p;
    p.h.app.scroll_to_goals = scroll;
    {
      auto s = p.h.shared.lock();
      for (int i = 0; i < 16; ++i) add_goal_done(s->goal_log, d("2025-02-20"), "Old goal");
      add_goal_done(s->goal_log, d("2025-03-03"), "Write the outline");
      add_goal_done(s->goal_log, d("2025-03-03"), kWrittenGoal);
      add_goal_done(s->goal_log, d("2025-03-03"), "Write the outline");
    }
    p.h.frame();
    p.h.frame();
    if (!scroll) {
      // Below the chart and the counters, out of the page's view.
      const gui::TextShape* heading = p.text("Goal history");
      EXPECT_TRUE(heading == nullptr || heading->pos.y > 300);
      continue;
    }
    // Brought to the top of the page's view (under the 40-point title bar).
    EXPECT_NEAR(p.box("Goal history").min.y, 40.0f, 4.0f);
    std::vector<float> outline;
    for (const auto& s : p.h.shapes) {
      if (const auto* t = s.as<gui::TextShape>(); t && t->galley->text() == "Write the outline") {
        outline.push_back(t->pos.y);
      }
    }
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_TRUE(drawn_as_written(p.text(kWrittenGoal)));
    const float newest = p.box("3 March 25").min.y, oldest = p.box("20 February 25").min.y;
    EXPECT_LT(newest, outline[0]);
    EXPECT_LT(outline[0], outline[1]);
    EXPECT_LT(outline[1], oldest);
  }
}

// With nothing holding the keyboard, the keys reach the goal history below the fold: Page Down
// moves on, End shows the last goal, ctrl+Home and the up arrow come back. The pointer is kept
// off the page, so no wheel plays a part.
TEST(StatsPage, KeysScrollThePageToTheGoalHistory) {
  StatsView p;
  {
    auto s = p.h.shared.lock();
    for (int i = 0; i < 16; ++i) add_goal_done(s->goal_log, d("2025-02-20"), "Old goal");
    add_goal_done(s->goal_log, d("2025-03-03"), "Write the outline");
  }
  p.h.frame();
  const float week_y = p.week_row_y();
  // The last goal of the history (the lowest "Old goal" drawn) stands above the tabs.
  const auto oldest_visible = [&] {
    float lowest = 0;
    for (const auto& shape : p.h.shapes) {
      const auto* t = shape.as<gui::TextShape>();
      if (t && t->galley->text() == "Old goal") {
        lowest = std::max(lowest, test::text_rect(*t).max.y);
      }
    }
    return lowest > 0 && lowest < 480 - ui::kTabRowHeight;
  };
  ASSERT_FALSE(oldest_visible());
  p.h.key(gui::Key::PageDown);
  const float paged_y = p.week_row_y();
  EXPECT_LT(paged_y, week_y - 200);
  p.h.key(gui::Key::End);
  EXPECT_LT(p.week_row_y(), paged_y);
  EXPECT_TRUE(oldest_visible());
  p.h.key(gui::Key::Home, test::ctrl());
  EXPECT_NEAR(p.week_row_y(), week_y, 0.01f);
  p.h.key(gui::Key::ArrowDown);
  EXPECT_NEAR(p.week_row_y(), week_y - 40, 0.01f);
  p.h.key(gui::Key::ArrowUp);
  EXPECT_NEAR(p.week_row_y(), week_y, 0.01f);
}

TEST(StatsPage, ThisWeekCountsTheCurrentWeekWhicheverWeekIsShown) {
  for (std::uint64_t weeks_back : {0u, 1u, 2u}) {
    SCOPED_TRACE(weeks_back);
    StatsView p(weeks_back);
    p.add(p.start, 2, 50);
    p.add(plus(p.start, 6), 3, 75);  // the week's last day, after today or today itself
    p.add(plus(p.start, -7), 7, 175);
    p.add(plus(p.start, -1), 4, 100);
    p.h.frame();
    ASSERT_TRUE(p.h.shows_text(p.label(weeks_back)));
    EXPECT_EQ(p.counter("This Week"), "5");
    EXPECT_EQ(p.counter("All Time"), "16");
  }
}

TEST(StatsPage, EmptyRecordsGiveZerosAndTheEmptyGoalText) {
  StatsView p;
  p.h.frame();
  EXPECT_TRUE(p.h.shows_text("minutes today"));
  EXPECT_TRUE(p.h.shows_text("0 min of focus across 0 sessions"));
  EXPECT_TRUE(p.h.shows_text("15m"));
  EXPECT_TRUE(p.h.shows_text("30m"));
  EXPECT_FALSE(p.h.shows_text("45m"));
  for (const char* caption : {"Today", "This Week", "Day Streak", "All Time"}) {
    EXPECT_TRUE(p.h.shows_text(caption)) << caption;
  }
  EXPECT_TRUE(p.h.shows_text("Goals you tick off will be listed here."));
  EXPECT_TRUE(p.bars().empty());
}

// Long counts shrink to fit their cards; a short one keeps the full size, as the Day Streak's.
TEST(StatsPage, CountersFitTheirCards) {
  const struct {
    std::uint32_t sessions;
    const char* shown;
  } cases[] = {{7, "7"}, {123456, "123456"}, {4294967295u, "4294967295"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    StatsView p;
    p.add(testing::test_today(), c.sessions, 25);
    p.h.frame();
    // The card over a caption, and the text in it that reads `value`.
    const auto card_and_value = [&](const char* caption, const std::string& value) {
      const gui::Pos2 at = p.box(caption).center();
      std::optional<gui::Rect> card, shown;
      for (const auto& s : p.h.shapes) {
        const auto* r = s.as<gui::RectShape>();
        if (r && r->rect.height() == 50 && r->rect.contains(at)) card = r->rect;
      }
      for (const auto& s : p.h.shapes) {
        const auto* t = s.as<gui::TextShape>();
        if (!card || !t || t->galley->text() != value) continue;
        const gui::Rect r = gui::Rect::from_min_size(t->pos, t->galley->size());
        if (card->contains(r.center())) shown = r;
      }
      EXPECT_TRUE(card && shown) << caption;
      return std::pair{card.value_or(gui::Rect{}), shown.value_or(gui::Rect{})};
    };
    const float full_height = card_and_value("Day Streak", "1").second.height();
    for (const char* caption : {"Today", "This Week", "All Time"}) {
      SCOPED_TRACE(caption);
      const auto [card, value] = card_and_value(caption, c.shown);
      EXPECT_GE(value.min.x, card.min.x + 4);
      EXPECT_LE(value.max.x, card.max.x - 4);
      EXPECT_NEAR(value.center().x, card.center().x, 0.5f);
      if (c.sessions < 10) {
        EXPECT_EQ(value.height(), full_height);
      }
    }
  }
}

TEST(StatsPage, AWeekBeyondTheCalendarDoesNotCrash) {
  StatsView p(UINT64_MAX);
  p.add(p.start, 1, 25);
  p.h.frame();
  EXPECT_TRUE(p.h.shows_text(p.label(UINT64_MAX)));
  p.h.click({kLaterX, p.week_row_y()});
  EXPECT_EQ(p.h.app.weeks_back, UINT64_MAX - 1);
}

}  // namespace
}  // namespace quill::ui
