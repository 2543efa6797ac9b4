#pragma once
// Starting the program's threads. Every thread is detached and never joined. A thread that the
// system refuses to create ends the program with "failed to spawn thread" on standard error.
#include <functional>

namespace quill {

void spawn_detached(std::function<void()> body);

}  // namespace quill
