// The turnstile in front of the picture decodes: two at a time, the rest in their order.
#include "pictures/decode_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quill::pictures {
namespace {

// Callers that each hold their slot until the test lets them go, and what the test sees of them.
class Callers {
 public:
  explicit Callers(std::size_t slots)
      : queue_(slots, [this] {
          std::lock_guard lock(mutex_);
          changed_.notify_all();
        }) {}
  ~Callers() {
    for (std::size_t i = 0; i < threads_.size(); ++i) let_go(i);
    for (std::thread& t : threads_) t.join();
  }

  // A caller that queues after every earlier one has taken its place in the line.
  void add() {
    const std::size_t me = threads_.size();
    {
      std::lock_guard lock(mutex_);
      released_.push_back(false);
    }
    threads_.emplace_back([this, me] {
      queue_.run([&] {
        std::unique_lock lock(mutex_);
        started_.push_back(me);
        ++inside_;
        most_inside_ = std::max(most_inside_, inside_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_[me]; });
        --inside_;
      });
    });
    wait_for([&] { return queue_.running() + queue_.waiting() == me + 1; });
  }

  void let_go(std::size_t caller) {
    std::lock_guard lock(mutex_);
    released_[caller] = true;
    changed_.notify_all();
  }

  // Blocks until at least `count` callers have started; returns them in the order they started.
  std::vector<std::size_t> started_once(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_.size() >= count; });
    return started_;
  }

  template <class Done>
  void wait_for(Done done) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      lock.unlock();
      const bool ok = done();
      lock.lock();
      return ok;
    });
  }

  DecodeQueue& queue() { return queue_; }
  std::size_t most_inside() {
    std::lock_guard lock(mutex_);
    return most_inside_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> released_;
  std::vector<std::size_t> started_;
  std::size_t inside_ = 0, most_inside_ = 0;
  DecodeQueue queue_;
  std::vector<std::thread> threads_;
};

TEST(DecodeQueue, RunsTwoAtATimeAndTheRestInTheOrderTheyCame) {
  Callers callers(2);
  for (int i = 0; i < 6; ++i) callers.add();
  EXPECT_EQ(callers.started_once(2), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(callers.queue().running(), 2u);
  EXPECT_EQ(callers.queue().waiting(), 4u);

  // Whichever slot frees, the longest waiting caller takes it.
  callers.let_go(1);
  EXPECT_EQ(callers.started_once(3), (std::vector<std::size_t>{0, 1, 2}));
  callers.let_go(2);
  EXPECT_EQ(callers.started_once(4), (std::vector<std::size_t>{0, 1, 2, 3}));
  callers.let_go(0);
  EXPECT_EQ(callers.started_once(5), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  for (std::size_t i = 3; i < 6; ++i) callers.let_go(i);
  callers.wait_for([&] { return callers.queue().running() == 0; });
  EXPECT_EQ(callers.started_once(6), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(callers.most_inside(), 2u);
  EXPECT_EQ(callers.queue().waiting(), 0u);
}

TEST(DecodeQueue, AJobThatThrowsGivesItsSlotBack) {
  DecodeQueue queue(1);
  EXPECT_THROW(queue.run([]() -> int { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(queue.running(), 0u);
  EXPECT_EQ(queue.run([] { return 7; }), 7);
}

}  // namespace
}  // namespace quill::pictures
