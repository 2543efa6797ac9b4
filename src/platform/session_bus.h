#pragma once

namespace quill::platform {

// Whether there is a session bus to talk to. With no address and no bus socket in the runtime
// folder, GLib would autolaunch a dbus-daemon of its own that outlives the program.
bool has_session_bus();

}  // namespace quill::platform
