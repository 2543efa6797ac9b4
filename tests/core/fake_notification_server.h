#pragma once
// A notification service on the test's session bus: owns org.freedesktop.Notifications and
// records what is posted to it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace quill::test {

struct PostedNotification {
  std::string app_name, summary, body, desktop_entry;
};

class FakeNotificationServer {
 public:
  FakeNotificationServer() = default;
  ~FakeNotificationServer();
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  // False when there is no session bus or the name is taken.
  bool start();
  // Waits (bounded) for a notification with this summary. Other processes on the same bus may
  // post too.
  std::optional<PostedNotification> wait_for(const std::string& summary,
                                             std::chrono::seconds limit);

  void record(PostedNotification posted);

 private:
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<PostedNotification> posted_;
};

}  // namespace quill::test
