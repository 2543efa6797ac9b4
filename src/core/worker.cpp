#include "core/worker.h"

#include <algorithm>
#include <utility>

#include "core/request_queue.h"
#include "core/spawn.h"
#include "core/timer.h"

namespace quill {
namespace {

// "Due" when never stamped, or stamped at least `age` before now.
bool is_due(const std::optional<Instant>& stamped, Instant now, Duration age) {
  return !stamped || (now >= *stamped && now - *stamped >= age);
}

// The shown board and the shown activity are refreshed while these hold, once their age is due.
bool board_refreshes(const AppState& state) {
  return state.persist && state.board.visible && !state.board.loading;
}
bool activity_syncs(const AppState& state) {
  return state.persist && state.activity_visible && !state.sync_status.is_busy();
}

}  // namespace

void discard_request(const SharedState&, ApiRequest) {}

WorkerHooks offline_worker_hooks(std::function<void()> repaint) {
  return WorkerHooks{&discard_request, std::move(repaint), [](const SharedState&) {}};
}

WorkerTake worker_tick(AppState& state, Instant now, Day today) {
  const bool changed_view = timer_tick(state, now, today);
  if (board_refreshes(state) && is_due(state.board.fetched_at, now, kBoardRefreshAge)) {
    enqueue_request(state, request::LoadLeaderboard{});
  }
  if (activity_syncs(state) && is_due(state.last_sync_at, now, kSyncRefreshAge)) {
    queue_sync(state);
  }
  WorkerTake take;
  take.requests.swap(state.request_queue);
  take.install_requested = std::exchange(state.install_requested, false);
  take.changed_view = changed_view;
  return take;
}

void worker_hand_off(const SharedState& shared, WorkerTake take, const WorkerHooks& hooks) {
  if (take.install_requested && hooks.start_update_install) hooks.start_update_install(shared);
  const bool repaint = !take.requests.empty() || take.changed_view;
  for (ApiRequest& request : take.requests) {
    if (hooks.dispatch) hooks.dispatch(shared, std::move(request));
  }
  if (repaint && hooks.repaint) hooks.repaint();
}

std::uint64_t worker_iteration(const SharedState& shared, const WorkerHooks& hooks, Instant now) {
  WorkerTake take;
  std::uint64_t releases = 0;
  {
    auto state = shared.lock();
    take = worker_tick(*state, now);
    releases = SharedState::releases(state) + 1;  // this lock's own release
  }
  worker_hand_off(shared, std::move(take), hooks);
  return releases;
}

Instant worker_next_wake(const AppState& state, Instant now) {
  Instant wake = now + kWorkerLongestWait;
  // What is due already was taken by the tick just run, or cannot be taken yet.
  auto due_at = [&](const std::optional<Instant>& stamped, Duration age) {
    if (!stamped) return;
    const Instant due = add_saturating(*stamped, age);
    if (due > now) wake = std::min(wake, due);
  };
  if (state.running && state.deadline) {
    // The whole seconds left change next when the time left drops below its whole seconds.
    const Duration left = elapsed_between(now, *state.deadline);
    const Duration past_whole = left - std::chrono::floor<std::chrono::seconds>(left);
    wake = std::min(wake, now + past_whole + kWorkerWakeMargin);
  }
  if (board_refreshes(state)) due_at(state.board.fetched_at, kBoardRefreshAge);
  if (activity_syncs(state)) due_at(state.last_sync_at, kSyncRefreshAge);
  return wake;
}

void worker_loop(SharedState shared, WorkerHooks hooks) {
  for (;;) {
    const std::uint64_t seen = worker_iteration(shared, hooks, monotonic_now());
    auto state = shared.lock();
    // Held by anyone since the tick (the hand-off included): look again before waiting.
    if (SharedState::releases(state) != seen) continue;
    shared.wait_for_change(state, worker_next_wake(*state, monotonic_now()));
  }
}

void spawn_worker(SharedState shared, WorkerHooks hooks) {
  spawn_detached([shared = std::move(shared), hooks = std::move(hooks)]() mutable {
    worker_loop(std::move(shared), std::move(hooks));
  });
}

}  // namespace quill
