#pragma once
// The worker loop: it moves the timer on, queues the refreshes that are due, takes the request
// queue and hands the requests to the dispatcher, and asks for a repaint when something it did
// changed what the window shows. It wakes when the state was changed by another thread, and else
// only when something falls due: the next whole second of a running round (its tick and its
// credited minutes), the round's end, a refresh of the shown board or activity, or at the
// latest after kWorkerLongestWait. A screen that shows the time passing schedules its own frames.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

#include "core/shared_state.h"
#include "records/day_key.h"

namespace quill {

inline constexpr std::chrono::seconds kWorkerLongestWait{1};
// Wakes this long after a moment falls due, so that the clock has surely passed it.
inline constexpr std::chrono::milliseconds kWorkerWakeMargin{1};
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
  bool changed_view = false;  // the tick changed what the screens show
};

// The locked part of an iteration (the caller holds the mutex): tick the timer, queue a due
// board refresh or sync, take the queue and the install flag.
WorkerTake worker_tick(AppState& state, Instant now, Day today = local_today());
// The unlocked part: start the install, dispatch in queue order, repaint when needed.
void worker_hand_off(const SharedState& shared, WorkerTake take, const WorkerHooks& hooks);
// One iteration after the wait; how many releases the state had counted when the tick's lock
// went, so that the caller can tell whether anyone held the state since.
std::uint64_t worker_iteration(const SharedState& shared, const WorkerHooks& hooks, Instant now);
// When the next iteration is due if nothing changes the state before then.
Instant worker_next_wake(const AppState& state, Instant now);

// The thread body; never returns.
[[noreturn]] void worker_loop(SharedState shared, WorkerHooks hooks);
void spawn_worker(SharedState shared, WorkerHooks hooks);

}  // namespace quill
