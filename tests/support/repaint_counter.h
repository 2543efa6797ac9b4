/*
 * Lets a test block until a GUI context has asked for a given number of repaints: the context's
 * callback counts under a mutex and wakes the waiters.
 */
#pragma once
// Counts the repaints that threads ask of a GUI context, and waits for them without polling.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "gui/context.h"

namespace quill::test {

class RepaintCounter {
 public:
  explicit RepaintCounter(gui::Context& ctx) : seen_(std::make_shared<Seen>()) {
    // The callback owns a share of the state, so it can still run after the counter is gone.
    ctx.set_request_repaint_callback([seen = seen_](std::chrono::duration<double>) {
      {
        std::lock_guard lock(seen->mutex);
        ++seen->count;
      }
      seen->changed.notify_all();
    });
  }
  int count() const {
    std::lock_guard lock(seen_->mutex);
    return seen_->count;
  }
  // The count runs from construction, so earlier requests satisfy it too.
  bool wait_for(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(seen_->mutex);
    return seen_->changed.wait_for(lock, timeout, [&] { return seen_->count >= count; });
  }

 private:
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
  };
  std::shared_ptr<Seen> seen_;
};

}  // namespace quill::test
