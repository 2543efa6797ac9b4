#include "core/worker.h"

#include <thread>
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

}  // namespace

void discard_request(const SharedState&, ApiRequest) {}

WorkerHooks offline_worker_hooks(std::function<void()> repaint) {
  return WorkerHooks{&discard_request, std::move(repaint), [](const SharedState&) {}};
}

WorkerTake worker_tick(AppState& state, Instant now, Day today) {
  const bool running_before = state.running;
  timer_tick(state, now, today);
  if (state.persist && state.board.visible && !state.board.loading &&
      is_due(state.board.fetched_at, now, kBoardRefreshAge)) {
    enqueue_request(state, request::LoadLeaderboard{});
  }
  if (state.persist && state.activity_visible && !state.sync_status.is_busy() &&
      is_due(state.last_sync_at, now, kSyncRefreshAge)) {
    queue_sync(state);
  }
  WorkerTake take;
  take.requests.swap(state.request_queue);
  take.install_requested = std::exchange(state.install_requested, false);
  take.was_running = running_before || state.running;
  return take;
}

void worker_hand_off(const SharedState& shared, WorkerTake take, const WorkerHooks& hooks) {
  if (take.install_requested && hooks.start_update_install) hooks.start_update_install(shared);
  const bool repaint = !take.requests.empty() || take.was_running;
  for (ApiRequest& request : take.requests) {
    if (hooks.dispatch) hooks.dispatch(shared, std::move(request));
  }
  if (repaint && hooks.repaint) hooks.repaint();
}

void worker_iteration(const SharedState& shared, const WorkerHooks& hooks, Instant now) {
  WorkerTake take;
  {
    auto state = shared.lock();
    take = worker_tick(*state, now);
  }
  worker_hand_off(shared, std::move(take), hooks);
}

void worker_loop(SharedState shared, WorkerHooks hooks) {
  for (;;) {
    std::this_thread::sleep_for(kWorkerPeriod);  // resumes after a signal for the rest
    worker_iteration(shared, hooks, monotonic_now());
  }
}

void spawn_worker(SharedState shared, WorkerHooks hooks) {
  spawn_detached([shared = std::move(shared), hooks = std::move(hooks)]() mutable {
    worker_loop(std::move(shared), std::move(hooks));
  });
}

}  // namespace quill
