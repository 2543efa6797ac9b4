#pragma once
// The handle to the one shared AppState. Copies of the handle share the state; whoever holds a
// copy locks the one mutex to read or write any field. There is no other application lock.
// A holder that ends abnormally releases the mutex as its lock unwinds; the mutex has no
// poisoned state, and the next holder goes on with the state as it is.
#include <memory>
#include <mutex>

#include "core/app_state.h"

namespace quill {

class SharedState {
 public:
  class Lock {
   public:
    AppState& operator*() const { return *state_; }
    AppState* operator->() const { return state_; }
    // Releases the mutex before the end of the scope (the lock must not be used afterwards).
    void unlock() { lock_.unlock(); }

   private:
    friend class SharedState;
    Lock(std::mutex& mutex, AppState& state) : lock_(mutex), state_(&state) {}
    std::unique_lock<std::mutex> lock_;
    AppState* state_;
  };

  explicit SharedState(AppState state);

  // Waits for the mutex.
  Lock lock() const { return Lock(cell_->mutex, cell_->state); }

 private:
  struct Cell {
    explicit Cell(AppState s) : state(std::move(s)) {}
    std::mutex mutex;
    AppState state;
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace quill
