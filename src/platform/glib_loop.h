#pragma once
// A GLib main loop on a thread of its own, started at first use and kept for the rest of the
// process: D-Bus objects and calls made from its jobs are served there, so the caller's thread
// (SDL's, in the program) is never borrowed.
#include <functional>

namespace quill::platform {

// Runs `job` on the loop's thread, in a later turn of its loop. Jobs run in the order posted.
// Made from that thread, GDBus registrations, watches and replies are served there too (the
// loop's context is the thread's default one).
void post_to_glib_loop(std::function<void()> job);

}  // namespace quill::platform
