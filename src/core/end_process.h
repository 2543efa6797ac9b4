#pragma once
// The one way the program ends.

namespace quill {

// Ends the process at once with `status`: standard output and error are flushed, and neither
// atexit handlers nor static destructors run, since the program's other threads go on using
// what those would tear down until the process is gone.
[[noreturn]] void end_process(int status);

}  // namespace quill
