#include "pictures/decode_queue.h"

namespace quill::pictures {

DecodeQueue::DecodeQueue(std::size_t slots, std::function<void()> on_change)
    : slots_(slots < 1 ? 1 : slots), on_change_(std::move(on_change)) {}

void DecodeQueue::enter() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  if (on_change_) {
    lock.unlock();
    on_change_();
    lock.lock();
  }
  turn_.wait(lock, [&] { return ticket == next_to_start_ && running_ < slots_; });
  ++next_to_start_;
  ++running_;
  lock.unlock();
  // The next in line may find a slot free too.
  turn_.notify_all();
  if (on_change_) on_change_();
}

void DecodeQueue::leave() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  turn_.notify_all();
  if (on_change_) on_change_();
}

std::size_t DecodeQueue::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t DecodeQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(next_ticket_ - next_to_start_);
}

DecodeQueue& DecodeQueue::shared() {
  static DecodeQueue queue(2);
  return queue;
}

}  // namespace quill::pictures
