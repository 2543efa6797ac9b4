#include <gtest/gtest.h>

#include <chrono>

#include "core/notify.h"
#include "fake_notification_server.h"
#include "notification_recorder.h"
#include "platform/desktop_notification.h"

namespace quill::test {
namespace {

using namespace std::chrono_literals;

TEST(PostNotification, OnlyWhileAllowedAndWithoutWaiting) {
  NotificationRecorder recorder;
  AppState state;
  state.notifications_allowed = false;
  post_notification(state, "hidden", "capture mode");
  state.notifications_allowed = true;
  post_notification(state, "Break is over", "Ready for focus round 2 of 4.");
  const auto posted = recorder.wait_for(1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (NotificationText{"Break is over", "Ready for focus round 2 of 4."}));
}

TEST(DesktopNotification, PostedToTheServiceUnderTheProgramsName) {
  FakeNotificationServer server;
  if (!server.start()) GTEST_SKIP() << "no session bus";
  AppState state;
  state.notifications_allowed = true;
  post_notification(state, "Focus round complete", "Time for a short break (5 min).");
  const auto posted = server.wait_for("Focus round complete", 20s);
  ASSERT_TRUE(posted.has_value());
  EXPECT_EQ(posted->app_name, "Quillbloom");
  EXPECT_EQ(posted->body, "Time for a short break (5 min).");
  EXPECT_FALSE(posted->desktop_entry.empty());
}

TEST(DesktopNotification, SilentAndQuickWithoutAService) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
  // Nobody owns the notification name on the private bus, and nothing can be started for it.
  const auto start = std::chrono::steady_clock::now();
  platform::show_desktop_notification("Quillbloom", "nobody", "listens");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace quill::test
