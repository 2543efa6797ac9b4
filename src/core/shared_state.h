#pragma once
// The handle to the one shared AppState. Copies of the handle share the state; whoever holds a
// copy locks the one mutex to read or write any field. There is no other application lock.
// A holder that ends abnormally releases the mutex as its lock unwinds; the mutex has no
// poisoned state, and the next holder goes on with the state as it is.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/app_state.h"
#include "core/clock.h"

namespace quill {

class SharedState {
  struct Cell;

 public:
  class Lock {
   public:
    Lock(Lock&&) = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() { wake_waiter(); }

    AppState& operator*() const { return cell_->state; }
    AppState* operator->() const { return &cell_->state; }
    // Releases the mutex before the end of the scope (the lock must not be used afterwards).
    void unlock() {
      wake_waiter();
      lock_.unlock();
    }

   private:
    friend class SharedState;
    explicit Lock(Cell& cell) : lock_(cell.mutex), cell_(&cell) {}
    // Whoever held the state may have changed it: a thread waiting for that looks again.
    void wake_waiter() {
      if (!lock_.owns_lock()) return;
      ++cell_->releases;
      if (cell_->waiting) {
        cell_->waiting = false;
        cell_->changed.notify_one();
      }
    }
    std::unique_lock<std::mutex> lock_;
    Cell* cell_;
  };

  explicit SharedState(AppState state);

  // Waits for the mutex.
  Lock lock() const { return Lock(*cell_); }

  // How many times the state was held and released so far.
  static std::uint64_t releases(const Lock& lock) { return lock.cell_->releases; }
  // Releases the held mutex until `until`, or until another holder of the state releases it
  // (one waiting thread at a time: the worker). Holds the mutex again on return.
  void wait_for_change(Lock& lock, Instant until) const;

 private:
  struct Cell {
    explicit Cell(AppState s) : state(std::move(s)) {}
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    std::uint64_t releases = 0;
    AppState state;
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace quill
