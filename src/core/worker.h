#pragma once
// The worker loop: every 100 ms it moves the timer on, queues the refreshes that are due, takes
// the request queue and hands the requests to the dispatcher, and asks for a repaint when
// something may have changed.
#include <chrono>
#include <deque>
#include <functional>

#include "core/shared_state.h"
#include "records/day_key.h"

namespace quill {

inline constexpr std::chrono::milliseconds kWorkerPeriod{100};
inline constexpr std::chrono::seconds kBoardRefreshAge{15};
inline constexpr std::chrono::seconds kSyncRefreshAge{60};

// What the loop calls outside the mutex.
struct WorkerHooks {
  // Hands one request to the online client, which checks it and starts its thread.
  std::function<void(const SharedState&, ApiRequest)> dispatch;
  // Asks the GUI shell to repaint its current viewport.
  std::function<void()> repaint;
  // Starts the install of the offered update.
  std::function<void(const SharedState&)> start_update_install;
};

// The dispatcher of a program without an online client: drops every request it is given.
void discard_request(const SharedState& shared, ApiRequest request);
// Hooks that discard every request and never install; `repaint` as given.
WorkerHooks offline_worker_hooks(std::function<void()> repaint);

// What one iteration took from the state under the mutex.
struct WorkerTake {
  std::deque<ApiRequest> requests;
  bool install_requested = false;
  bool was_running = false;  // before or after the tick
};

// The locked part of an iteration (the caller holds the mutex): tick the timer, queue a due
// board refresh or sync, take the queue and the install flag.
WorkerTake worker_tick(AppState& state, Instant now, Day today = local_today());
// The unlocked part: start the install, dispatch in queue order, repaint when needed.
void worker_hand_off(const SharedState& shared, WorkerTake take, const WorkerHooks& hooks);
// One iteration after the sleep.
void worker_iteration(const SharedState& shared, const WorkerHooks& hooks, Instant now);

// The thread body; never returns. There is no catching up: each iteration sleeps the whole
// period after the work of the one before.
[[noreturn]] void worker_loop(SharedState shared, WorkerHooks hooks);
void spawn_worker(SharedState shared, WorkerHooks hooks);

}  // namespace quill
