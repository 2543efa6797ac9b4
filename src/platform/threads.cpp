/*
 * Starts threads from a callable; spawn_detached goes through spawn_owned, so both abort the
 * process alike and callers have no creation failure to handle.
 */
#include "platform/threads.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace quill::platform {

std::thread spawn_owned(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::fflush(stderr);
    std::abort();
  }
}

void spawn_detached(std::function<void()> body) {
  spawn_owned(std::move(body)).detach();
}

}  // namespace quill::platform
