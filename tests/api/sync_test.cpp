// The sync: two computers of one account meeting through the stand-in server, the replies the
// sync refuses, and what it writes.
#include "api/sync.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client_fixture.h"

namespace quill::test {
namespace {

using SyncTest = ClientTest;

// The key has to be a well-formed day, because the parse result is dereferenced without a check.
Day day(const char* key) {
  return *parse_day_key(key);
}

// Each entry is assigned, not added, so a repeated day and device keeps only its last stat. In a
// DayStat the sessions come first and the minutes second: {2, 50} is two sessions of 50 minutes in
// all.
History history_of(std::initializer_list<std::tuple<const char*, const char*, DayStat>> stats) {
  History h;
  for (const auto& [key, device, stat] : stats) day_stat_mut(h, day(key), device) = stat;
  return h;
}

// Syncs and waits for the reply to be stored.
void sync_now(const SharedState& shared, const WindowLink& window) {
  dispatch_request(shared, window, request::Sync{}, kTestTiming);
  // The wait polls until the status is no longer busy, whether the sync succeeded or failed. A
  // timeout here leaves only this helper, so the calling test still runs its own checks.
  ASSERT_TRUE(wait_until(shared, [](const AppState& s) { return !s.sync_status.is_busy(); }));
}

// Builds the state of one signed-in computer. The device id keeps its day stats apart from those
// of the other computer, and persist is on so that the stored files can be compared with memory.
AppState device(const std::string& id, const std::string& base_url, const std::string& token,
                History history, GoalLog goals) {
  AppState state = fresh_state(/*persist=*/true);
  state.config.device_id = id;
  state.config.account.token = token;
  state.config.account.server = base_url;
  state.config.account.sync_goals = true;
  state.history = std::move(history);
  state.goal_log = std::move(goals);
  return state;
}

TEST_F(SyncTest, TwoComputersEndWithTheSameRecordsCountingEachSessionOnce) {
  const std::string email = "sam@example.org";
  server.add_account(email, "pw", "Sam");
  const std::string a = "aaaaaaaaaaaaaaaa";
  const std::string b = "bbbbbbbbbbbbbbbb";
  GoalLog goals_a;
  add_goal_done(goals_a, day("2025-01-01"), "read");
  GoalLog goals_b;
  add_goal_done(goals_b, day("2025-01-02"), "run");
  // The days are added out of order, and "read" repeats an entry of the first computer. The merged
  // log must still equal one that was built in order with a single "read".
  add_goal_done(goals_b, day("2025-01-01"), "read");
  // Both computers have a stat on 2025-01-02, and the two stay separate under their device ids.
  // The total is 2 + 1 + 3 + 1 = 7 sessions.
  const History expected = history_of({{"2025-01-01", a.c_str(), {2, 50}},
                                       {"2025-01-02", a.c_str(), {1, 25}},
                                       {"2025-01-02", b.c_str(), {3, 75}},
                                       {"2025-01-03", b.c_str(), {1, 25}}});
  GoalLog expected_goals;
  add_goal_done(expected_goals, day("2025-01-01"), "read");
  add_goal_done(expected_goals, day("2025-01-02"), "run");
  const std::string done = "Synced \u00b7 7 sessions in total";

  SharedState first(
      device(a, server.base_url(), server.issue_token(email),
             history_of({{"2025-01-01", a.c_str(), {2, 50}}, {"2025-01-02", a.c_str(), {1, 25}}}),
             goals_a));
  sync_now(first, window);
  // The server holds nothing from the second computer yet, so the total is this computer's own 2 +
  // 1.
  EXPECT_EQ(first.lock()->sync_status.text, "Synced \u00b7 3 sessions in total");
  // Both computers use this one keeper, so it is settled before the home changes, here and again
  // at the end of the block below.
  default_token_keeper().settle();

  {
    // The second computer, with a home of its own.
    TempHome second_home;
    // The token is newly issued but for the same email, which is what makes the two states share
    // one account.
    SharedState second(
        device(b, server.base_url(), server.issue_token(email),
               history_of({{"2025-01-02", b.c_str(), {3, 75}}, {"2025-01-03", b.c_str(), {1, 25}}}),
               goals_b));
    sync_now(second, window);
    auto state = second.lock();
    EXPECT_EQ(state->sync_status.text, done);
    EXPECT_EQ(state->history, expected);
    EXPECT_EQ(state->goal_log, expected_goals);
    // The files are read back while the second home still exists, so these are the second
    // computer's copies.
    EXPECT_EQ(load_history(), expected);
    EXPECT_EQ(load_goals(), expected_goals);
    // Gives up the lock first, so that it is not held while the keeper settles.
    state.unlock();
    default_token_keeper().settle();
  }

  // Twice more on the first: nothing is counted again.
  for (int round = 0; round < 2; ++round) {
    // The first round brings in the second computer's records, and the second one sends back what
    // is already merged. If stats were added up instead of matched by day and device, the total
    // would go past 7.
    sync_now(first, window);
    auto state = first.lock();
    EXPECT_EQ(state->sync_status.text, done);
    EXPECT_EQ(state->history, expected);
    EXPECT_EQ(state->goal_log, expected_goals);
  }
  // The second home is gone by now, so these loads read the first computer's files.
  EXPECT_EQ(load_history(), expected);
  EXPECT_EQ(load_goals(), expected_goals);
  const auto file = nlohmann::json::parse(home.read("config.json"));
  EXPECT_EQ(file.at("account").at("last_sync"), *first.lock()->config.account.last_sync);
  EXPECT_EQ(*history_from_value(nlohmann::json::parse(server.synced_history(email))), expected);
}

TEST_F(SyncTest, RefusedRepliesChangeNothingButTheReplyTime) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string message;
    // When set, message is only the start of the status text, because the reader's own description
    // follows it.
    bool prefix_only = false;
    const char* names = "";  // what the reader's description must name
  };
  const std::string unreadable = "The server sent data the app could not read: ";
  const std::vector<Case> cases{
      {"no history", ScriptedReply::of(200, R"({"goals":null})"), unreadable, true,
       "struct History"},
      {"null history", ScriptedReply::of(200, R"({"history":null})"), unreadable, true,
       "struct History"},
      {"empty body", ScriptedReply::of(200), unreadable, true, "struct History"},
      {"not an object", ScriptedReply::of(200, "[1]"), unreadable, true, "struct History"},
      // The good history is not merged either.
      {"goals not a log",
       ScriptedReply::of(
           200,
           R"({"history":{"days":{"2025-02-02":{"cc":{"minutes":5,"sessions":1}}}},"goals":5})"),
       unreadable, true},
      {"server error", ScriptedReply::of(503), "The server had a problem (HTTP 503)."},
  };
  const History local = history_of({{"2025-01-01", "aaaaaaaaaaaaaaaa", {2, 50}}});
  // Taken once and compared by equality below, so that a cleared or renewed fetch time would show.
  const Instant fetched = monotonic_now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // All cases share one state, so each starts by replacing it. The block ends the lock before
      // the sync needs the state.
      auto state = shared.lock();
      *state = fresh_state(false);
      state->history = local;
      state->config.account.last_sync = "2020-01-01 10:00";
      state->board.fetched_at = fetched;
    }
    // Signing in has to follow the reset, which replaces the whole state, including the token.
    sign_in_here();
    server.script("POST", "/v1/sync", c.reply);
    sync_now(shared, window);
    auto state = shared.lock();
    ASSERT_EQ(state->sync_status.kind, RequestStatus::Kind::Failed);
    if (c.prefix_only) {
      EXPECT_TRUE(state->sync_status.text.starts_with(c.message)) << state->sync_status.text;
    } else {
      EXPECT_EQ(state->sync_status.text, c.message);
    }
    EXPECT_NE(state->sync_status.text.find(c.names), std::string::npos) << state->sync_status.text;
    EXPECT_EQ(state->history, local);
    EXPECT_EQ(state->config.account.last_sync, "2020-01-01 10:00");
    EXPECT_EQ(state->board.fetched_at, fetched);
    // The moment of the reply is noted even when the reply is refused, while the last_sync text
    // above stays as it was, since it stands for a sync that worked.
    EXPECT_TRUE(state->last_sync_at);
    EXPECT_EQ(state->config.account.token, "session-token");
  }
}

// A 401 is handled apart from other failures: the status goes back to idle instead of showing an
// error, and the token is dropped, where the refused replies above keep it.
TEST_F(SyncTest, UnauthorisedSyncSignsOut) {
  sign_in_here();
  server.script("POST", "/v1/sync", ScriptedReply::of(401));
  sync_now(shared, window);
  auto state = shared.lock();
  EXPECT_EQ(state->sync_status, RequestStatus::idle());
  EXPECT_TRUE(state->config.account.token.empty());
  EXPECT_EQ(state->session_generation, 1u);
  EXPECT_TRUE(state->last_sync_at);
}

TEST_F(SyncTest, ServerGoalsAreMergedEvenWithGoalSyncOffAndTheBoardBecomesDue) {
  sign_in_here();
  {
    auto state = shared.lock();
    state->history = history_of({{"2025-01-01", "aaaaaaaaaaaaaaaa", {2, 50}}});
    // Set beforehand so that the clearing checked below can be seen.
    state->board.fetched_at = monotonic_now();
  }
  // The reply has no days of its own, so the two local sessions must survive the merge and make up
  // the total. The unknown "extra" key must not get the reply refused.
  server.script(
      "POST", "/v1/sync",
      ScriptedReply::of(200, R"({"history":{"days":{}},"goals":{"days":{"2025-01-05":["x"]}},)"
                             R"("extra":1})"));
  sync_now(shared, window);
  auto state = shared.lock();
  EXPECT_EQ(state->sync_status, RequestStatus::done("Synced \u00b7 2 sessions in total"));
  EXPECT_EQ(state->goal_log.days.at(day("2025-01-05")), std::vector<std::string>{"x"});
  // A successful sync clears the fetch time, where a refused reply leaves it in place.
  EXPECT_FALSE(state->board.fetched_at);
  ASSERT_TRUE(state->config.account.last_sync);
  // The value comes from the clock, so only its shape is checked, as in "2020-01-01 10:00".
  EXPECT_TRUE(std::regex_match(*state->config.account.last_sync,
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)")))
      << *state->config.account.last_sync;
}

TEST_F(SyncTest, WithoutPersistNothingIsWritten) {
  server.add_account("cap@example.org", "pw", "Cap");
  sign_in_here(server.issue_token("cap@example.org"));
  shared.lock()->history = history_of({{"2025-01-01", "aaaaaaaaaaaaaaaa", {2, 50}}});
  sync_now(shared, window);
  {
    auto state = shared.lock();
    EXPECT_EQ(state->sync_status.kind, RequestStatus::Kind::Done);
    // The sync time is still kept in memory, which shows that the sync ran in full and only the
    // writing was left out.
    EXPECT_TRUE(state->config.account.last_sync);
  }
  for (const char* name : {"config.json", "history.json", "goals.json"}) {
    EXPECT_FALSE(home.exists(name)) << name;
  }
}

}  // namespace
}  // namespace quill::test
