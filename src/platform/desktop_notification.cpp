#include "platform/desktop_notification.h"

#include <libnotify/notify.h>

#include <mutex>

#include "platform/session_bus.h"

namespace quill::platform {
namespace {

// Stands in for a bundle identifier: the desktop entry the notification is posted for.
constexpr const char* kDesktopEntry = "app.quillbloom.Quillbloom";

// libnotify keeps process-wide state (application name, D-Bus proxy) that it sets up lazily
// without locking, so notifications are posted one at a time.
std::mutex& notify_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void show_desktop_notification(const std::string& app_name, const std::string& summary,
                               const std::string& body) {
  // Without a bus, libnotify's GLib would autolaunch a bus daemon that outlives the program.
  if (!has_session_bus()) return;
  std::lock_guard lock(notify_mutex());
  // notify_init only records the name; a missing service shows up when posting.
  if (!notify_is_initted() && !notify_init(app_name.c_str())) return;
  if (app_name != notify_get_app_name()) notify_set_app_name(app_name.c_str());
  NotifyNotification* n = notify_notification_new(summary.c_str(), body.c_str(), nullptr);
  if (n == nullptr) return;
  notify_notification_set_hint_string(n, "desktop-entry", kDesktopEntry);
  GError* error = nullptr;
  if (!notify_notification_show(n, &error)) g_clear_error(&error);
  g_object_unref(n);
}

}  // namespace quill::platform
