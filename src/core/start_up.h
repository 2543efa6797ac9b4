#pragma once
// The program's start, up to the shared state; the window comes after.
#include "core/shared_state.h"

namespace quill {

// Writing to a closed connection fails with an error instead of ending the process.
void ignore_broken_pipe();

// On the main thread, in order: load the settings, load the history, start the sound thread,
// build the state, load the goal log into it, share it. Ignores the broken-pipe signal first.
SharedState start_up();

}  // namespace quill
