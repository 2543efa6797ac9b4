/*
 * Checks the day-by-day history and goal records: day keys, the local day, totals and streaks,
 * updates and merges, the JSON files, and the generic JSON values used for sync. Most expected
 * records are built with `history_of` from short rows and compared whole, so a stray or missing
 * day or device fails the test as a wrong number does. The file tests work in a temporary home,
 * where a refused file shows itself twice: the load gives an empty record, and a `.bak` copy
 * appears. The time zone test changes the process's environment and relies on a scope object to
 * put it back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/history.h"
#include "support/temp_home.h"

namespace quill {
namespace {

// The parse result is dereferenced unchecked, so `key` must be a real date in the key form; a bad
// one is undefined behaviour, not a test failure.
Day D(const char* key) {
  return *parse_day_key(key);
}

// Builds a history from rows of day, device, sessions and minutes. Rows may come in any order; a
// second row for the same day and device replaces the first and is not added to it.
History history_of(
    std::initializer_list<std::tuple<const char*, const char*, std::uint32_t, std::uint32_t>>
        rows) {
  History h;
  for (const auto& [day, dev, sessions, minutes] : rows) {
    h.days[D(day)][dev] = DayStat{sessions, minutes};
  }
  return h;
}

TEST(DayKey, ParsesOnlyRealDatesInTheKeyForm) {
  // 2024 is a leap year, so 29 February is real. 2026 is not, so the day before 1 March is the
  // 28th.
  EXPECT_EQ(day_key(D("2024-02-29")), "2024-02-29");
  EXPECT_EQ(day_key(previous_day(D("2026-03-01"))), "2026-02-28");
  EXPECT_EQ(day_key(next_day(D("2026-12-31"))), "2027-01-01");
  // The first two have the right shape but name no real date. The others break the form: an
  // unpadded month, a two-digit year, a leading space, other separators, a word, and text after
  // the date.
  for (const char* bad : {"2026-02-30", "2026-13-01", "2026-1-01", "26-01-01", " 2026-01-01",
                          "2026/01/01", "today", "2026-01-01T00"}) {
    EXPECT_FALSE(parse_day_key(bad)) << bad;
  }
}

// Sets TZ for one test and puts the process's own value back afterwards.
class TimeZoneScope {
 public:
  TimeZoneScope() {
    // The value is copied because a later `setenv` may invalidate the pointer that `getenv`
    // returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  // An unset TZ and an empty one mean different things, so a variable that was absent is removed
  // again. `tzset` then makes the C library take up the restored value for the tests that follow.
  ~TimeZoneScope() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Does not call `tzset`: the test passes only if `local_day` itself notices the changed
  // variable.
  void set(const char* tz) { setenv("TZ", tz, 1); }
  void unset() { unsetenv("TZ"); }

 private:
  std::optional<std::string> saved_;
};

TEST(LocalDay, FollowsTheTimeZoneInForceAtEachCall) {
  TimeZoneScope zone;
  // 10:30 UTC: already the next day at +14 (Kiritimati), still the day before at -11 (Pago Pago).
  const auto at =
      std::chrono::sys_days{D("2024-03-10")} + std::chrono::hours{10} + std::chrono::minutes{30};
  // POSIX TZ strings count hours west of UTC, so `<+14>-14` is 14 hours ahead. 10:30 plus 14 hours
  // is 00:30 on the 11th; 10:30 minus 11 hours is 23:30 on the 9th. The last step repeats the
  // first to show that no earlier zone sticks.
  const struct {
    const char* tz;
    const char* day;
  } steps[] = {{"UTC0", "2024-03-10"},
               {"<+14>-14", "2024-03-11"},
               {"<-11>11", "2024-03-09"},
               {"UTC0", "2024-03-10"}};
  for (const auto& step : steps) {
    zone.set(step.tz);
    EXPECT_EQ(day_key(local_day(at)), step.day) << step.tz;
  }

  // With TZ unset again, the system's zone applies.
  zone.set("/etc/localtime");
  const Day system_day = local_day(at);
  // Move to a zone with a known, different day first, so that a zone wrongly kept after `unset`
  // would show up as the 11th.
  zone.set("<+14>-14");
  ASSERT_EQ(day_key(local_day(at)), "2024-03-11");
  zone.unset();
  // If the system's own day is also the 11th, the last check could not tell a kept zone from the
  // right one.
  if (system_day == D("2024-03-11")) GTEST_SKIP() << "the system's zone is as far east as +14";
  EXPECT_EQ(local_day(at), system_day);
}

TEST(HistoryQueries, TotalsAndStreaks) {
  EXPECT_EQ(day_totals(History{}, D("2026-12-16")), Totals{});
  EXPECT_EQ(all_time_totals(History{}), Totals{});
  EXPECT_EQ(day_streak(History{}, D("2026-12-16")), 0u);

  History h = history_of(
      {{"2026-12-16", "a", 1, 25}, {"2026-12-16", "b", 2, 50}, {"2026-12-01", "a", 1, 5}});
  EXPECT_EQ(day_totals(h, D("2026-12-16")), (Totals{3, 75}));
  EXPECT_EQ(all_time_totals(h), (Totals{4, 80}));
  // Sessions are summed in 32 bits: 0xFFFFFFFF + 2 comes to 1, while the minutes add up to 2 as
  // usual.
  EXPECT_EQ(day_totals(history_of({{"2026-12-16", "a", 0xFFFFFFFFu, 1}, {"2026-12-16", "b", 2, 1}}),
                       D("2026-12-16")),
            (Totals{1, 2}));  // wraps

  // Each streak is asked for on 2026-12-16. A day counts if some device has a session; minutes
  // alone do not count. Today without a session does not break the streak, so counting starts from
  // yesterday (second case, 3). A gap or a day of zero sessions before today ends it: in the last
  // case today gives 1 and the 15th stops the count before the 14th.
  struct Case {
    History history;
    std::uint32_t streak;
  } cases[] = {
      {history_of(
           {{"2026-12-16", "a", 1, 25}, {"2026-12-15", "a", 1, 25}, {"2026-12-14", "b", 2, 50}}),
       3},
      {history_of({{"2026-12-16", "a", 0, 12},
                   {"2026-12-15", "a", 1, 25},
                   {"2026-12-14", "a", 1, 25},
                   {"2026-12-13", "a", 1, 25}}),
       3},
      {history_of({{"2026-12-16", "a", 0, 12}, {"2026-12-14", "a", 1, 25}}), 0},
      {history_of({{"2026-12-15", "a", 0, 10}, {"2026-12-14", "a", 4, 100}}), 0},
      {history_of(
           {{"2026-12-16", "a", 2, 50}, {"2026-12-15", "a", 0, 0}, {"2026-12-14", "a", 1, 25}}),
       1},
  };
  for (const auto& c : cases) EXPECT_EQ(day_streak(c.history, D("2026-12-16")), c.streak);
  History empty_day = history_of({{"2026-12-14", "a", 1, 25}});
  // Indexing the map creates the day with no devices in it; such a day ends the streak just as a
  // missing one does.
  empty_day.days[D("2026-12-15")];
  EXPECT_EQ(day_streak(empty_day, D("2026-12-16")), 0u);
}

TEST(HistoryUpdates, DayStatAndMerge) {
  History h;
  // The first call creates a zeroed entry and the second finds the same one, so both changes end
  // up in a single stat.
  day_stat_mut(h, D("2026-12-16"), "dev").minutes += 5;
  day_stat_mut(h, D("2026-12-16"), "dev").sessions += 1;
  EXPECT_EQ(h, history_of({{"2026-12-16", "dev", 1, 5}}));

  History local = history_of({{"2026-12-16", "a", 5, 100}, {"2026-12-16", "c", 1, 1}});
  History incoming = history_of({{"2026-12-16", "a", 3, 120}, {"2026-12-16", "b", 1, 25}});
  incoming.days[D("2026-12-10")];
  // The merge takes the larger of each field on its own: device `a` with 5/100 here and 3/120
  // incoming becomes 5/120, a pair neither side had. Devices known to one side are kept, and so is
  // the incoming empty day.
  merge_history(local, incoming);
  History expected = history_of(
      {{"2026-12-16", "a", 5, 120}, {"2026-12-16", "b", 1, 25}, {"2026-12-16", "c", 1, 1}});
  expected.days[D("2026-12-10")];
  EXPECT_EQ(local, expected);
  // Merging the same data again must change nothing, which adding the numbers up would not allow.
  merge_history(local, incoming);
  EXPECT_EQ(local, expected);
  EXPECT_NE(history_to_text(local).find("\"2026-12-10\": {}"), std::string::npos);
}

TEST(GoalLogUpdates, AddRemoveAndMerge) {
  GoalLog log;
  add_goal_done(log, D("2026-12-15"), "read");
  add_goal_done(log, D("2026-12-16"), "read");
  add_goal_done(log, D("2026-12-16"), "write");
  // The same text may be done more than once a day; the list is now read, write, read.
  add_goal_done(log, D("2026-12-16"), "read");
  // Removal takes the last match on the newest day that has one, so the second `read` of the 16th
  // goes and the 15th is untouched.
  EXPECT_TRUE(remove_goal_done(log, "read"));
  EXPECT_EQ(log.days[D("2026-12-16")], (std::vector<std::string>{"read", "write"}));
  EXPECT_EQ(log.days[D("2026-12-15")], (std::vector<std::string>{"read"}));
  // Texts are matched with case, and false means nothing was removed.
  EXPECT_FALSE(remove_goal_done(log, "READ"));
  EXPECT_TRUE(remove_goal_done(log, "write"));
  EXPECT_TRUE(remove_goal_done(log, "read"));
  // The 16th has no `read` left by now, so this call reaches back to the 15th.
  EXPECT_TRUE(remove_goal_done(log, "read"));
  EXPECT_TRUE(log.days.empty());  // a day whose last text went is removed

  GoalLog local, incoming;
  local.days[D("2026-12-16")] = {"b", "b"};
  incoming.days[D("2026-12-16")] = {"a", "a", "b"};
  incoming.days[D("2026-12-01")] = {};
  // Local entries stay as they are, repeats included. An incoming text the day lacks is appended
  // once, so `a, a, b` adds a single `a` after `b, b`. The empty incoming day is carried over too.
  merge_goals(local, incoming);
  EXPECT_EQ(local.days[D("2026-12-16")], (std::vector<std::string>{"b", "b", "a"}));
  EXPECT_TRUE(local.days.count(D("2026-12-01")));
}

TEST(HistoryFile, ReadingRules) {
  test::TempHome home;
  // Records are accepted as objects or as arrays in field order, so `[2, 50]` is 2 sessions and 50
  // minutes. A repeated day or device is a map key, where the last value replaces the earlier one
  // whole; a repeated `days` is a record field and is refused. `ok` false means defaults are
  // loaded and the file is set aside.
  struct Case {
    const char* text;
    bool ok;
    History expected;
  } cases[] = {
      {"[]", true, {}},
      {"{}", true, {}},
      {R"({"days": {"2026-12-16": {"a": [2, 50]}}})", true,
       history_of({{"2026-12-16", "a", 2, 50}})},
      {R"([{"2026-12-16": {"a": {"minutes": 7, "x": [1], "sessions": 1}}}])", true,
       history_of({{"2026-12-16", "a", 1, 7}})},
      {R"({"days": {"2026-12-16": {"a": [1, 1]}, "2026-12-16": {"b": [2, 2]}}})", true,
       history_of({{"2026-12-16", "b", 2, 2}})},
      {R"({"days": {"2026-12-16": {"a": [1, 1], "a": [3, 3]}}})", true,
       history_of({{"2026-12-16", "a", 3, 3}})},
      {R"({"days": {"2026-02-30": {}}})", false, {}},
      {R"({"days": {"2026-12-16": {"a": {"sessions": -1, "minutes": 1}}}})", false, {}},
      {R"({"days": {"2026-12-16": {"a": {"sessions": 1, "minutes": 1.5}}}})", false, {}},
      {R"({"days": {"2026-12-16": {"a": [1]}}})", false, {}},
      {R"({"days": {"2026-12-16": {"a": [1, 2, 3]}}})", false, {}},
      {R"({"days": {"2026-12-16": {"a": {"sessions": 1}}}})", false, {}},
      {R"({"days": {}, "days": {}})", false, {}},
      {R"({"days": null})", false, {}},
      {R"([{}, {}])", false, {}},
  };
  for (const auto& c : cases) {
    // A copy left by an earlier case would make the check on the `.bak` file meaningless.
    std::filesystem::remove(home.file("history.json.bak"));
    home.write("history.json", c.text);
    EXPECT_EQ(load_history(), c.expected) << c.text;
    EXPECT_EQ(home.exists("history.json.bak"), !c.ok) << c.text;
  }
}

TEST(GoalFile, ReadingRulesAndRoundTrip) {
  test::TempHome home;
  for (const char* bad :
       {R"({"days": {"2026-12-16": null}})", R"({"days": {"2026-12-16": "a"}})",
        R"({"days": {"2026-12-16": ["a", 1]}})", R"({"days": {"someday": []}})"}) {
    home.write("goals.json", bad);
    EXPECT_EQ(load_goals(), GoalLog{}) << bad;
    EXPECT_TRUE(home.exists("goals.json.bak"));
  }
  GoalLog log;
  // The text mixes characters that JSON must escape with a UTF-8 check mark, and has to come back
  // unchanged.
  add_goal_done(log, D("2026-12-16"), "quote \" and \\ and \n and \xe2\x9c\x93");
  log.days[D("2026-12-17")];
  save_goals(log);
  EXPECT_NE(home.read("goals.json").find("\"2026-12-17\": []"), std::string::npos);
  EXPECT_EQ(load_goals(), log);

  History h =
      history_of({{"2026-12-16", "b", 1, 2}, {"2026-12-16", "a", 3, 4}, {"2025-01-01", "a", 0, 0}});
  // The rows are given out of order; the file lists days and then devices in ascending order,
  // sessions before minutes, with no newline at the end. A stat of zeros is still written.
  save_history(h);
  EXPECT_EQ(home.read("history.json"),
            "{\n  \"days\": {\n    \"2025-01-01\": {\n      \"a\": {\n        \"sessions\": 0,\n"
            "        \"minutes\": 0\n      }\n    },\n    \"2026-12-16\": {\n      \"a\": {\n"
            "        \"sessions\": 3,\n        \"minutes\": 4\n      },\n      \"b\": {\n"
            "        \"sessions\": 1,\n        \"minutes\": 2\n      }\n    }\n  }\n}");
  EXPECT_EQ(load_history(), h);
}

TEST(SyncValues, ToAndFromGenericJson) {
  History h = history_of({{"2026-12-16", "a", 3, 75}});
  // The generic JSON object sorts its keys, so minutes come before sessions here, unlike in the
  // saved file.
  EXPECT_EQ(history_to_value(h).dump(),
            R"({"days":{"2026-12-16":{"a":{"minutes":75,"sessions":3}}}})");
  GoalLog g;
  add_goal_done(g, D("2026-12-16"), "x");
  EXPECT_EQ(goal_log_to_value(g).dump(), R"({"days":{"2026-12-16":["x"]}})");

  auto back = history_from_value(history_to_value(h));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, h);
  EXPECT_EQ(*goal_log_from_value(goal_log_to_value(g)), g);

  // `names` is a part of the message that must appear, so the error tells which type was expected
  // at the point of failure. `2.0` is refused as a u32 although its value is whole.
  struct Case {
    const char* reply;
    const char* names;
  } errors[] = {
      {"null", "struct History"},
      {"\"days\"", "struct History"},
      {R"({"days": {"2026-12-16": {"a": 5}}})", "struct DayStat"},
      {R"({"days": {"2026-12-16": {"a": [5]}}})", "struct DayStat with 2 elements"},
      {R"({"days": {"2026-12-16": {"a": [1, 2.0]}}})", "u32"},
  };
  for (const auto& e : errors) {
    auto r = history_from_value(nlohmann::json::parse(e.reply));
    ASSERT_FALSE(r.ok()) << e.reply;
    EXPECT_NE(r.error().find(e.names), std::string::npos) << r.error();
  }
  auto goals = goal_log_from_value(nlohmann::json(5));
  ASSERT_FALSE(goals.ok());
  EXPECT_NE(goals.error().find("struct GoalLog"), std::string::npos);
}

}  // namespace
}  // namespace quill
