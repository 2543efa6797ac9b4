#pragma once
// Starting the program's threads. Every thread is detached and never joined. A thread that the
// system refuses to create ends the program with "failed to spawn thread" on standard error.
#include "platform/threads.h"

namespace quill {

using platform::spawn_detached;

}  // namespace quill
