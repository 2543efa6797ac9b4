#pragma once
// The program's icon in the system tray, with its menu:
//   "Show Quillbloom", separator, "Start / Pause", "Skip Round", separator, "Quit".
//
// Menu events arrive on the tray's loop thread, while the shared state's rules want the handler
// on the main thread. `deliver` is the hand-off: it runs on the loop thread with the chosen
// entry's id and must pass the id to the main thread (the window posts an SDL user event), where
// the main thread calls on_tray_menu_event(tray.handler(), id, monotonic_now()).
#include <chrono>
#include <functional>
#include <memory>

#include "core/shared_state.h"
#include "platform/tray.h"
#include "tray/tray_menu.h"

namespace quill {

// Kept by the app object for the rest of the run: dropping it takes the icon off the tray.
class TrayIcon {
 public:
  TrayIcon(std::unique_ptr<platform::Tray> tray, TrayHandler handler)
      : tray_(std::move(tray)), handler_(std::move(handler)) {}

  const TrayHandler& handler() const { return handler_; }
  // The tray host shows the icon right now.
  bool connected() const { return tray_ && tray_->connected(); }

 private:
  std::unique_ptr<platform::Tray> tray_;
  TrayHandler handler_;
};

// The menu of the six entries, with the ids of its four text entries.
platform::TrayMenu build_tray_menu(TrayMenuIds& ids);

// Builds the tray icon. Nothing, and the program runs without a tray, when the desktop has no
// tray host or the host does not take the icon in time; start-up waits for
// that answer at most `timeout`.
std::unique_ptr<TrayIcon> create_tray(SharedState shared, TrayActions actions,
                                      std::function<void(TrayMenuId)> deliver,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(2));

}  // namespace quill
