/*
 * Runs the worker's loop body by hand on the test's own thread, with every moment passed in as t0
 * plus an offset, so no test sleeps or races. There are two ways in: worker_tick works on a plain
 * AppState and returns the requests it took, while worker_iteration works on a SharedState and
 * acts through hooks. The fixture's config is set first, make_state() then builds the state, and
 * share() moves that state behind the lock. Recording hooks write into one Calls object, whose log
 * shows the order of effects across the different hooks.
 */
#include "core/worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/request_queue.h"
#include "core/timer.h"
#include "engine_fixture.h"

namespace quill::test {
namespace {

// Everything the worker did outside the mutex, in order.
struct Calls {
  // One log for all three hooks, since separate counters could not show that an install came
  // before a dispatch. The full requests are kept beside it because the log text holds just their
  // kind.
  std::vector<std::string> log;
  std::vector<ApiRequest> dispatched;
  int repaints = 0;
};

// The hooks hold a reference to the caller's Calls and change it without a lock, so it must
// outlive them and they must run on the test's thread.
WorkerHooks recording_hooks(Calls& calls) {
  return WorkerHooks{[&calls](const SharedState&, ApiRequest r) {
                       // The index is read before the request is moved away below. It tells the
                       // kind and not the contents: two hearts for different players log the same
                       // text.
                       calls.log.push_back("dispatch " + std::to_string(r.index()));
                       calls.dispatched.push_back(std::move(r));
                     },
                     [&calls] {
                       calls.log.push_back("repaint");
                       ++calls.repaints;
                     },
                     [&calls](const SharedState&) { calls.log.push_back("install"); }};
}

class WorkerTest : public EngineTest {
 protected:
  // Builds the shared state; `adjust` runs on the state before it is shared.
  SharedState share() {
    // The state is moved out, so after share() a test reaches it through shared.lock() and no
    // longer through the fixture's state.
    make_state();
    return SharedState(std::move(*state));
  }
  // Changes config alone, so it has to come before the make_state() whose state should be signed
  // in.
  void sign_in() { config.account.token = "secret-token"; }
};

TEST_F(WorkerTest, EqualRequestsWithinOnePeriodReachTheDispatcherOnce) {
  SharedState shared = share();
  {
    // The lock lives in its own block so that it is released before worker_iteration needs the
    // state on this same thread.
    auto s = shared.lock();
    enqueue_request(*s, request::SendHeart{"p1"});
    enqueue_request(*s, request::SendHeart{"p1"});
    enqueue_request(*s, request::SendHeart{"p2"});
    enqueue_request(*s, request::Sync{});
    enqueue_request(*s, request::Sync{});
  }
  Calls calls;
  worker_iteration(shared, recording_hooks(calls), t0);
  // Five requests become three, in the order they were first queued. The player id counts in the
  // comparison, so the hearts for p1 and p2 both stay.
  EXPECT_EQ(calls.dispatched, (std::vector<ApiRequest>{request::SendHeart{"p1"},
                                                       request::SendHeart{"p2"}, request::Sync{}}));
  EXPECT_EQ(calls.log.back(), "repaint");
  EXPECT_EQ(calls.repaints, 1);
  EXPECT_TRUE(shared.lock()->request_queue.empty());

  // Once taken, an equal request may wait again (the dispatcher guards what already runs).
  enqueue_request(*shared.lock(), request::Sync{});
  worker_iteration(shared, recording_hooks(calls), t0 + 100ms);
  EXPECT_EQ(calls.dispatched.size(), 4u);
}

TEST_F(WorkerTest, BoardRefreshEveryFifteenSeconds) {
  struct Case {
    Duration age;
    bool loading, visible, persist, due;
  };
  // The second row is the one that is due, and it sits exactly on the limit: 15 s counts, 14.9 s
  // does not. The 60 s rows are long overdue and each breaks one condition: loading, hidden, or no
  // persist.
  const std::vector<Case> cases{
      {14900ms, false, true, true, false}, {15s, false, true, true, true},
      {60s, true, true, true, false},      {60s, false, false, true, false},
      {60s, false, true, false, false},
  };
  for (const Case& c : cases) {
    make_state();
    state->board = BoardState{};
    state->board.fetched_at = t0;
    state->board.loading = c.loading;
    state->board.visible = c.visible;
    state->persist = c.persist;
    WorkerTake take = worker_tick(*state, t0 + c.age, day1);
    EXPECT_EQ(queue_contains(take.requests, request::LoadLeaderboard{}), c.due)
        << c.age.count() << c.loading << c.visible << c.persist;
  }
  // A fresh state has no fetch time to measure from, so the request is due at age zero. The size
  // of 1 also shows that nothing else was taken.
  make_state();
  state->board.visible = true;
  EXPECT_EQ(worker_tick(*state, t0, day1).requests.size(), 1u) << "never fetched: due at once";
}

TEST_F(WorkerTest, PeriodicSyncEverySixtySeconds) {
  struct Case {
    Duration age;
    bool signed_in, visible, busy, persist, due;
  };
  // Again 60 s is due and 59.9 s is not. Each 90 s row fails one condition in turn: signed out,
  // hidden, busy, no persist.
  const std::vector<Case> cases{
      {59900ms, true, true, false, true, false}, {60s, true, true, false, true, true},
      {90s, false, true, false, true, false},    {90s, true, false, false, true, false},
      {90s, true, true, true, true, false},      {90s, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    config.account.token = c.signed_in ? "secret-token" : "";
    make_state();
    state->last_sync_at = t0;
    state->activity_visible = c.visible;
    // The rows that are not busy carry a failed status, so the due row also proves that a failed
    // sync does not stop the next one.
    state->sync_status = c.busy ? RequestStatus::busy() : RequestStatus::failed("offline");
    state->persist = c.persist;
    WorkerTake take = worker_tick(*state, t0 + c.age, day1);
    EXPECT_EQ(queue_contains(take.requests, request::Sync{}), c.due)
        << c.age.count() << c.signed_in << c.visible << c.busy << c.persist;
  }
}

// Time passing alone asks for nothing: the timer screen schedules its own frames. A credited
// minute (the Activity page's minutes) and the end of a round change what the window shows.
TEST_F(WorkerTest, RepaintOnlyWhenSomethingShownChanged) {
  SharedState shared = share();
  Calls calls;
  const WorkerHooks hooks = recording_hooks(calls);
  worker_iteration(shared, hooks, t0);
  worker_iteration(shared, hooks, t0 + 100ms);
  EXPECT_TRUE(calls.log.empty()) << "idle: paused, nothing due, nothing queued";

  // The round starts at t0, not at the last iteration's time, so the first whole minute falls at
  // t0 + 60s. The temporary lock ends with this statement.
  toggle_running(*shared.lock(), t0, day1);
  worker_iteration(shared, hooks, t0 + 200ms);
  worker_iteration(shared, hooks, t0 + 59s);
  EXPECT_EQ(calls.repaints, 0) << "running, no minute yet";
  worker_iteration(shared, hooks, t0 + 60s);
  EXPECT_EQ(calls.repaints, 1) << "a minute credited";
  worker_iteration(shared, hooks, t0 + 61s);
  EXPECT_EQ(calls.repaints, 1);

  {
    auto s = shared.lock();
    // Without an automatic break the timer stops when the round ends, which is what the running
    // check below relies on. The deadline is pulled in to 62 s, and a tick at exactly that moment
    // ends the round.
    s->config.auto_start_break = false;
    s->deadline = t0 + 62s;
  }
  worker_iteration(shared, hooks, t0 + 62s);
  EXPECT_FALSE(shared.lock()->running);
  EXPECT_EQ(calls.repaints, 2) << "the round ended in this tick";
  worker_iteration(shared, hooks, t0 + 63s);
  EXPECT_EQ(calls.repaints, 2);
}

// The worker wakes for the next whole second of a running round (its tick sound and credited
// minutes fall there), the round's end, the next refresh of a shown board or activity, and
// otherwise after a second; what is due already was taken by the tick just run.
TEST_F(WorkerTest, NextWakeIsTheNextMomentSomethingFallsDue) {
  struct Case {
    const char* what;
    std::function<void(AppState&)> set_up;
    Duration wake;  // after t0
  };
  const std::vector<Case> cases{
      {"paused, nothing shown", [](AppState&) {}, 1s},
      {"running, 1499.3 s left",
       [&](AppState& s) {
         // 1499.3 s left reaches the whole second 1499 after 0.3 s, and the margin is added to
         // that.
         s.running = true;
         s.deadline = t0 + 1499300ms;
       },
       300ms + kWorkerWakeMargin},
      {"running, whole seconds left",
       [&](AppState& s) {
         s.running = true;
         s.deadline = t0 + 1499s;
       },
       kWorkerWakeMargin},
      {"running, past the deadline",
       [&](AppState& s) {
         // A deadline already behind gives the bare margin, not a moment before t0.
         s.running = true;
         s.deadline = t0 - 1s;
       },
       kWorkerWakeMargin},
      {"board shown, fetched 10 s ago",
       [&](AppState& s) {
         // The refresh is due in 15 - 10 = 5 s, but the wait is capped at one second.
         s.persist = true;
         s.board.visible = true;
         s.board.fetched_at = t0 - 10s;
       },
       1s},
      {"board shown, fetched 14.5 s ago",
       [&](AppState& s) {
         // 15 - 14.5 leaves 0.5 s, which is under the cap. Unlike the timer's wakes, this one has
         // no margin added.
         s.persist = true;
         s.board.visible = true;
         s.board.fetched_at = t0 - 14500ms;
       },
       500ms},
      {"board shown, never fetched (taken by the tick, or cannot be)",
       [&](AppState& s) {
         // Counting a missing fetch time as due now would make the worker wake again and again
         // without a pause.
         s.persist = true;
         s.board.visible = true;
       },
       1s},
      {"board shown but loading",
       [&](AppState& s) {
         // Same age as the 500 ms case, but a load under way means no refresh can fall due, so the
         // plain second remains.
         s.persist = true;
         s.board.visible = true;
         s.board.loading = true;
         s.board.fetched_at = t0 - 14500ms;
       },
       1s},
      {"activity shown, synced 59.75 s ago",
       [&](AppState& s) {
         s.persist = true;
         s.activity_visible = true;
         s.last_sync_at = t0 - 59750ms;
       },
       250ms},
      {"activity hidden, synced 59.75 s ago",
       [&](AppState& s) {
         // Differs from the case before only in that the activity is not shown, which turns 250 ms
         // back into the full second.
         s.persist = true;
         s.last_sync_at = t0 - 59750ms;
       },
       1s},
  };
  for (const Case& c : cases) {
    make_state();
    c.set_up(*state);
    EXPECT_EQ(worker_next_wake(*state, t0), t0 + c.wake) << c.what;
  }
}

TEST_F(WorkerTest, InstallStartsBeforeDispatch) {
  SharedState shared = share();
  {
    auto s = shared.lock();
    s->install_requested = true;
    enqueue_request(*s, request::RefreshAccount{});
  }
  Calls calls;
  worker_iteration(shared, recording_hooks(calls), t0);
  // 14 is the position of RefreshAccount among the alternatives of ApiRequest, so adding or moving
  // an alternative ahead of it changes this text.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"install", "dispatch 14", "repaint"}));
  EXPECT_FALSE(shared.lock()->install_requested);
  calls.log.clear();
  // The request flag was cleared by the first pass, so a second pass neither installs again nor
  // repaints.
  worker_iteration(shared, recording_hooks(calls), t0 + 100ms);
  EXPECT_TRUE(calls.log.empty());
}

TEST_F(WorkerTest, WithoutPersistTheTimerRunsButNothingIsQueued) {
  // Signed in, with board and activity both shown, so persist is the one thing left that holds the
  // requests back.
  sign_in();
  make_state();
  state->persist = false;
  state->board.visible = true;
  state->activity_visible = true;
  toggle_running(*state, t0, day1);
  // A single tick 25 minutes on finishes the whole round: it is credited to day1 and the break
  // phase follows.
  WorkerTake take = worker_tick(*state, t0 + 25min, day1);
  EXPECT_TRUE(take.requests.empty());
  EXPECT_EQ(sessions_on(day1), 1u);
  EXPECT_EQ(state->phase, Phase::ShortBreak);

  // The profile still opens on the stack; it is just not fetched, and the picture lookup queues
  // nothing either.
  open_player_profile(*state, "p1");
  EXPECT_EQ(picture_texture(*state, std::string("/pictures/p1.png")), std::nullopt);
  EXPECT_TRUE(state->request_queue.empty());
  EXPECT_EQ(state->profile_stack.size(), 1u);
}

TEST_F(WorkerTest, OpeningAProfileAlreadyOnTheStack) {
  make_state();
  for (const char* id : {"a", "b", "c"}) open_player_profile(*state, id);
  EXPECT_EQ(state->request_queue.size(), 3u);
  state->request_queue.clear();
  // Stands for the reply to b's fetch. The queue was emptied first, so any request found later
  // comes from the calls below.
  state->profile_stack[1].profile = PlayerProfile{"b", "Bee", std::nullopt, "", false, {}};

  // Going back to b drops c above it, leaving a and b. The entry is reused with its profile, so no
  // new fetch is needed.
  open_player_profile(*state, "b");
  ASSERT_EQ(state->profile_stack.size(), 2u);
  EXPECT_EQ(state->profile_stack.back().id, "b");
  EXPECT_TRUE(state->profile_stack.back().profile.has_value()) << "the profile fetched before";
  EXPECT_TRUE(state->request_queue.empty());

  open_player_profile(*state, "d");
  EXPECT_EQ(state->profile_stack.size(), 3u);
  EXPECT_EQ(state->request_queue, (std::deque<ApiRequest>{request::FetchPlayer{"d"}}));
}

TEST_F(WorkerTest, PictureCache) {
  make_state();
  const std::string address = "/avatars/p1.png";
  EXPECT_EQ(picture_texture(*state, std::nullopt), std::nullopt);
  EXPECT_TRUE(state->request_queue.empty());

  EXPECT_EQ(picture_texture(*state, address), std::nullopt);
  EXPECT_EQ(state->request_queue, (std::deque<ApiRequest>{request::LoadPicture{address}}));
  // Emptying the queue shows that the second lookup is held back by the cache's pending entry and
  // not by an equal request still waiting.
  state->request_queue.clear();
  EXPECT_EQ(picture_texture(*state, address), std::nullopt);
  EXPECT_TRUE(state->request_queue.empty()) << "pending: not asked again";

  state->picture_cache[address] = PictureFailed{};
  EXPECT_EQ(picture_texture(*state, address), std::nullopt);
  EXPECT_TRUE(state->request_queue.empty()) << "failed: not asked again";

  state->picture_cache[address] = TextureHandle{7, nullptr};
  EXPECT_EQ(picture_texture(*state, address), (TextureHandle{7, nullptr}));
}

TEST_F(WorkerTest, OfflineHooksDiscardRequests) {
  SharedState shared = share();
  int repaints = 0;
  enqueue_request(*shared.lock(), request::LoadProviders{});
  // The request leaves the queue and causes a repaint as it would online, though nothing is sent
  // for it.
  worker_iteration(shared, offline_worker_hooks([&] { ++repaints; }), t0);
  EXPECT_EQ(repaints, 1);
  EXPECT_TRUE(shared.lock()->request_queue.empty());
}

}  // namespace
}  // namespace quill::test
