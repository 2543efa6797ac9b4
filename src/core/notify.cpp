/*
 * Posts each notification on its own detached thread through a replaceable function pointer.
 */
#include "core/notify.h"

#include <atomic>

#include "core/spawn.h"
#include "platform/desktop_notification.h"

namespace quill {
namespace {

void post_to_desktop(const std::string& title, const std::string& body) {
  platform::show_desktop_notification(kAppName, title, body);
}

// Atomic because notification threads may load it while another thread swaps it.
std::atomic<NotificationPoster> current_poster{&post_to_desktop};

}  // namespace

NotificationPoster set_notification_poster(NotificationPoster poster) {
  return current_poster.exchange(poster);
}

void notification_thread(const std::string& title, const std::string& body) {
  current_poster.load()(title, body);
}

void post_notification(const AppState& state, const std::string& title, const std::string& body) {
  if (!state.notifications_allowed) return;
  // Captures copies, since the caller's strings may be gone before the thread runs.
  spawn_detached([title, body] { notification_thread(title, body); });
}

}  // namespace quill
