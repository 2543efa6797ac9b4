#pragma once
// Threads of the program: detached, never joined. A thread that the system refuses to create ends
// the program with "failed to spawn thread" on standard error.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quill::platform {

void spawn_detached(std::function<void()> body);
// A thread the caller keeps (and joins); the same end of the program when it cannot be made.
std::thread spawn_owned(std::function<void()> body);

// Runs `job` on a thread of its own and waits at most `timeout` for its result. A job that
// overruns is left to finish on its own: it owns copies of everything it uses, and the shared
// slot it reports to lives as long as either side needs it.
template <class Result>
std::optional<Result> run_bounded(std::chrono::milliseconds timeout, std::function<Result()> job) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Result> result;
  };
  auto slot = std::make_shared<Slot>();
  spawn_detached([slot, job = std::move(job)] {
    Result result = job();
    std::lock_guard lock(slot->mutex);
    slot->result = std::move(result);
    slot->ready.notify_all();
  });
  std::unique_lock lock(slot->mutex);
  if (!slot->ready.wait_for(lock, timeout, [&] { return slot->result.has_value(); })) {
    return std::nullopt;
  }
  return std::move(slot->result);
}

}  // namespace quill::platform
