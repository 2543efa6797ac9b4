#pragma once
// Stands in for the desktop while installed: records what the notification threads post.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/notify.h"
#include "core/timer.h"

namespace quill {
inline void PrintTo(const NotificationText& n, std::ostream* os) {
  *os << '"' << n.title << "\" / \"" << n.body << '"';
}
}  // namespace quill

namespace quill::test {

class NotificationRecorder {
 public:
  NotificationRecorder() {
    {
      std::lock_guard lock(mutex());
      posted().clear();
    }
    previous_ = set_notification_poster(&record);
  }
  ~NotificationRecorder() { set_notification_poster(previous_); }

  // Waits (bounded) until `count` notifications have arrived, and returns all of them.
  std::vector<NotificationText> wait_for(std::size_t count) {
    std::unique_lock lock(mutex());
    cv().wait_for(lock, std::chrono::seconds(10), [&] { return posted().size() >= count; });
    return posted();
  }

 private:
  // Notification threads are detached and may still run while the process exits: what they
  // touch is never destroyed.
  static void record(const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex());
    posted().push_back({title, body});
    cv().notify_all();
  }
  static std::mutex& mutex() {
    static auto* m = new std::mutex;
    return *m;
  }
  static std::condition_variable& cv() {
    static auto* c = new std::condition_variable;
    return *c;
  }
  static std::vector<NotificationText>& posted() {
    static auto* p = new std::vector<NotificationText>;
    return *p;
  }

  NotificationPoster previous_;
};

}  // namespace quill::test
