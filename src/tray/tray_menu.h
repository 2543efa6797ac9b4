#pragma once
// What the tray menu's entries do to the program. Testable without a tray: the actions that
// reach outside the shared state (the window, the repaint, the end of the process) are given
// by the caller.
#include <functional>

#include "core/clock.h"
#include "core/end_process.h"
#include "core/shared_state.h"
#include "platform/tray.h"

namespace quill {

using platform::TrayMenuId;

// The ids of the menu's four text entries.
struct TrayMenuIds {
  TrayMenuId show = 0;
  TrayMenuId start_pause = 0;
  TrayMenuId skip_round = 0;
  TrayMenuId quit = 0;
};

struct TrayActions {
  // Shows the main window, raises it and makes the program the active one.
  std::function<void()> show_window;
  // The GUI shell's repaint of its current viewport; any thread.
  std::function<void()> request_repaint;
  // Ends the process with the status. In the program it never returns; a test's may, and the
  // handler then returns too, releasing the state.
  std::function<void(int)> exit_process = end_process;
};

// The handler's context, kept for the life of the tray.
struct TrayHandler {
  TrayMenuIds ids;
  SharedState shared;
  TrayActions actions;
};

// Carries out the chosen entry. Runs on the main thread, outside the GUI pass, with `now` read
// from the monotonic clock when the event arrived:
//   Show        the window is shown;
//   Start/Pause the timer starts or pauses;
//   Skip Round  a focus round's goal is cleared and the next phase set up, running when the
//               skipped round ran;
//   Quit        the settings and the history are saved (unless nothing may be written) and the
//               process ends with status 0, the state's mutex held to the end so that no other
//               thread changes anything after the save;
//   other ids   nothing.
// The repaint is asked for after the mutex is released, after every entry but Quit.
void on_tray_menu_event(const TrayHandler& handler, TrayMenuId id, Instant now);

}  // namespace quill
