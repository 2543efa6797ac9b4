/*
 * Creates the shared cell and lets a thread sleep until the state is released.
 */
#include "core/shared_state.h"

namespace quill {

SharedState::SharedState(AppState state) : cell_(std::make_shared<Cell>(std::move(state))) {}

void SharedState::wait_for_change(Lock& lock, Instant until) const {
  Cell& cell = *lock.cell_;
  cell.waiting = true;
  cell.changed.wait_until(lock.lock_, until, [&cell] { return !cell.waiting; });
  // After a timeout the flag is still set; clearing it spares a needless notify.
  cell.waiting = false;
}

}  // namespace quill
