#pragma once
// Desktop notifications through the freedesktop notification service (libnotify).
#include <string>

namespace quill::platform {

// Posts one notification and returns when the service has answered or failed. Every failure
// (no session bus, no notification service) is silent. Callers run it on a thread of its own.
void show_desktop_notification(const std::string& app_name, const std::string& summary,
                               const std::string& body);

}  // namespace quill::platform
