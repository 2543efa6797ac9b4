#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/request_queue.h"
#include "core/timer.h"
#include "core/worker.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ApiRequest> dispatched;
  int repaints = 0;

  template <class Pred>
  bool wait(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return pred(*this); });
  }
};

WorkerHooks hooks_into(const std::shared_ptr<Seen>& seen) {
  return WorkerHooks{[seen](const SharedState& shared, ApiRequest request) {
                       // The loop has released the state: the dispatcher may take it.
                       shared.lock()->bio_error = "dispatched";
                       {
                         std::lock_guard lock(seen->mutex);
                         seen->dispatched.push_back(std::move(request));
                       }
                       seen->changed.notify_all();
                     },
                     [seen] {
                       {
                         std::lock_guard lock(seen->mutex);
                         ++seen->repaints;
                       }
                       seen->changed.notify_all();
                     },
                     [](const SharedState&) {}};
}

TEST(WorkerLoop, TakesTheQueueAndDispatchesOutsideTheLock) {
  SharedState shared(new_app_state(Config{}, History{}, std::nullopt));
  auto seen = std::make_shared<Seen>();
  spawn_worker(shared, hooks_into(seen));
  {
    auto state = shared.lock();
    enqueue_request(*state, request::SendHeart{"p1"});
    enqueue_request(*state, request::SendHeart{"p1"});
    enqueue_request(*state, request::FetchPlayer{"p2"});
  }
  ASSERT_TRUE(seen->wait([](Seen& s) { return s.dispatched.size() >= 2 && s.repaints >= 1; }));
  {
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->dispatched,
              (std::vector<ApiRequest>{request::SendHeart{"p1"}, request::FetchPlayer{"p2"}}));
  }
  EXPECT_EQ(shared.lock()->bio_error, "dispatched");
}

TEST(WorkerLoop, TicksARunningRound) {
  SharedState shared(new_app_state(Config{}, History{}, std::nullopt));
  {
    auto state = shared.lock();
    state->config.auto_start_break = false;
    state->remaining = 0s;  // ends at the first tick
    toggle_running(*state, monotonic_now());
  }
  auto seen = std::make_shared<Seen>();
  spawn_worker(shared, hooks_into(seen));
  ASSERT_TRUE(seen->wait([&](Seen& s) { return s.repaints >= 1; }));
  auto state = shared.lock();
  EXPECT_EQ(state->phase, Phase::ShortBreak);
  EXPECT_FALSE(state->running);
}

// Left alone with nothing running and nothing due, the worker waits instead of looking again
// and again: every look at the state holds and releases it, and few happen in a few hundred
// milliseconds (its own release after a look must not count as someone else's change).
TEST(WorkerLoop, AnIdleWorkerWaits) {
  SharedState shared(new_app_state(Config{}, History{}, std::nullopt));
  spawn_worker(shared, offline_worker_hooks([] {}));
  const std::uint64_t before = SharedState::releases(shared.lock());
  // Real time on purpose: what is measured is what the loop does while nothing happens.
  std::this_thread::sleep_for(300ms);
  const std::uint64_t after = SharedState::releases(shared.lock());
  EXPECT_LE(after - before, 8u);
}

// A thread waiting for a change of the state wakes when another holder releases it, long
// before its own time is up; and a worker that waits that way takes a request queued by another
// thread.
TEST(WorkerLoop, AReleaseOfTheStateWakesTheWaiter) {
  SharedState shared(new_app_state(Config{}, History{}, std::nullopt));
  std::promise<void> woke;
  std::future<void> done = woke.get_future();
  std::thread waiter([&] {
    auto state = shared.lock();
    shared.wait_for_change(state, monotonic_now() + 1h);
    woke.set_value();
  });
  // Released again and again until the waiter has begun to wait and woken.
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (done.wait_for(1ms) != std::future_status::ready &&
         std::chrono::steady_clock::now() < give_up) {
    shared.lock()->bio_error = "touched";
  }
  EXPECT_EQ(done.wait_for(0s), std::future_status::ready);
  waiter.join();
}

}  // namespace
}  // namespace quill
