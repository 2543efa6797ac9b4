#include "pictures/decode_queue.h"

namespace quill::pictures {

DecodeQueue::DecodeQueue(std::size_t slots, std::function<void()> on_change)
    : slots_(slots < 1 ? 1 : slots), on_change_(std::move(on_change)) {}

void DecodeQueue::enter() {
  std::unique_lock lock(mutex_);
  if (running_ < slots_ && line_.empty()) {
    ++running_;
  } else {
    Waiter me;
    line_.push_back(&me);
    if (on_change_) {
      lock.unlock();
      on_change_();
      lock.lock();
    }
    // The caller that leaves hands its slot over: running_ stays as it was.
    me.turn.wait(lock, [&] { return me.go; });
  }
  lock.unlock();
  if (on_change_) on_change_();
}

void DecodeQueue::leave() {
  {
    std::lock_guard lock(mutex_);
    if (line_.empty()) {
      --running_;
    } else {
      // Only the longest waiting caller is woken: a board's fifty would otherwise all wake for
      // every picture done.
      Waiter* next = line_.front();
      line_.pop_front();
      next->go = true;
      next->turn.notify_one();
    }
  }
  if (on_change_) on_change_();
}

std::size_t DecodeQueue::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t DecodeQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return line_.size();
}

DecodeQueue& DecodeQueue::shared() {
  static DecodeQueue queue(2);
  return queue;
}

}  // namespace quill::pictures
