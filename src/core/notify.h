#pragma once
// Desktop notifications, each posted from a short-lived thread of its own.
#include <string>

#include "core/app_state.h"

namespace quill {

inline constexpr const char* kAppName = "Quillbloom";

// Runs on a notification's own thread and posts it; the default posts to the desktop's
// notification service.
using NotificationPoster = void (*)(const std::string& title, const std::string& body);

// Called with the mutex held. Only while notifications are allowed: copies the texts and starts
// a detached thread that posts them; never waits for it.
void post_notification(const AppState& state, const std::string& title, const std::string& body);
// The thread's body: posts under the application name "Quillbloom"; every failure is silent.
void notification_thread(const std::string& title, const std::string& body);

// Replaces the poster for the rest of the run (tests watch what would be posted) and returns
// the previous one.
NotificationPoster set_notification_poster(NotificationPoster poster);

}  // namespace quill
