#pragma once
// An icon in the desktop's status-notifier tray with a menu of text entries and separators: a
// StatusNotifierItem and its dbusmenu on a session-bus connection of the tray's own. The tray host
// draws the icon and the menu; nothing here draws or needs a display. The bus is served from a
// GLib main loop on a thread of its own, so the caller's thread (SDL's, in the program) is never
// borrowed. Menu activations arrive on that loop thread: whoever acts on them hands them to their
// own thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform {

// Identifies a text entry of a tray menu; unique within the process, never 0.
using TrayMenuId = std::uint32_t;

struct TrayMenuEntry {
  TrayMenuId id = 0;  // 0 for a separator
  std::string text;

  bool is_separator() const { return id == 0; }
};

// A menu in the order of its entries. The ids are handed out here.
class TrayMenu {
 public:
  TrayMenuId add_text(std::string text);
  void add_separator();
  const std::vector<TrayMenuEntry>& entries() const { return entries_; }

 private:
  std::vector<TrayMenuEntry> entries_;
};

struct TraySpec {
  std::string app_id;   // the item's id on the bus
  std::string tooltip;  // the item's title, which hosts show on hover
  // The icon: straight RGBA, 8 bits per channel, rows top to bottom.
  int icon_width = 0;
  int icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;
  TrayMenu menu;
  // Called on the tray's loop thread with the id of the chosen entry.
  std::function<void(TrayMenuId)> on_menu_event;
  // Everything create_tray_icon waits for (bus, tray host, registration) together.
  std::chrono::milliseconds timeout{2000};
};

class Tray {
 public:
  ~Tray();  // takes the icon off the tray; no menu event is delivered after it
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // The host currently shows the item (it may come and go with the tray host).
  bool connected() const;

  struct Shared;

 private:
  friend std::unique_ptr<Tray> create_tray_icon(TraySpec spec);
  explicit Tray(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// Whether a status-notifier watcher (the tray host's registry) owns its name on the session
// bus. Without a session bus: false, and no bus daemon is started for the question.
bool status_notifier_watcher_present(std::chrono::milliseconds timeout);

// Puts the icon with its menu into the tray. Nothing when there is no session bus, no tray host
// or the host did not take the item in time; then nothing of it is left on the bus.
std::unique_ptr<Tray> create_tray_icon(TraySpec spec);

}  // namespace quill::platform
