#pragma once
// A first-come, first-served turnstile for picture decodes: at most `slots` run at once and the
// callers beyond them wait in the order they came. A board asks for all its rows' pictures at
// the same moment; each decode starts a child process of its own, and a dozen of those at once
// would multiply their memory and processor time.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace quill::pictures {

class DecodeQueue {
 public:
  // `on_change` (may be empty) is called, outside the queue's lock, whenever a caller starts
  // waiting, starts running or finishes: what tests and measurements watch.
  explicit DecodeQueue(std::size_t slots, std::function<void()> on_change = {});
  DecodeQueue(const DecodeQueue&) = delete;
  DecodeQueue& operator=(const DecodeQueue&) = delete;

  // Runs `job` on the calling thread once a slot is free and every earlier caller has started.
  template <class Job>
  auto run(Job&& job) -> decltype(job()) {
    Turn turn(*this);
    return job();
  }

  std::size_t running() const;
  std::size_t waiting() const;

  // The queue every outside picture of the program goes through: two slots.
  static DecodeQueue& shared();

 private:
  struct Turn {
    explicit Turn(DecodeQueue& q) : queue(q) { queue.enter(); }
    ~Turn() { queue.leave(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    DecodeQueue& queue;
  };
  void enter();
  void leave();

  // A caller waiting for its turn: woken alone, when a slot is handed to it.
  struct Waiter {
    std::condition_variable turn;
    bool go = false;
  };

  const std::size_t slots_;
  const std::function<void()> on_change_;
  mutable std::mutex mutex_;
  std::deque<Waiter*> line_;
  std::size_t running_ = 0;
};

}  // namespace quill::pictures
