#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/notify.h"
#include "fake_notification_server.h"
#include "notification_recorder.h"
#include "platform/desktop_notification.h"
#include "support/temp_home.h"

extern char** environ;

namespace quill::test {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `program` with exactly `env` and its standard output and error in `output`; waits at
// most `limit` and kills it after that. Its exit status, or nothing when it had to be killed.
std::optional<int> run_process(const std::vector<std::string>& args,
                               const std::vector<std::string>& env,
                               const std::filesystem::path& output, std::chrono::seconds limit) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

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
  // Well under the bus's 25 s call timeout, which a wait for an answer would run into; loose
  // enough for a sanitizer build on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

// Without a session bus, GLib would autolaunch one through dbus-launch (when DISPLAY is set), and
// that bus daemon would outlive the program. A dbus-launch of the test's own, first on PATH,
// writes down every call; posting must silently skip instead.
TEST(DesktopNotification, WithoutASessionBusStartsNoBusOfItsOwn) {
  TempHome home;
  const auto bin = home.home() / "bin";
  const auto runtime = home.home() / "runtime";  // no bus socket in it
  const auto calls = home.home() / "dbus-launch-calls";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(runtime);
  {
    std::ofstream script(bin / "dbus-launch");
    script << "#!/bin/sh\necho \"$*\" >>'" << calls.string() << "'\nexit 1\n";
  }
  std::filesystem::permissions(bin / "dbus-launch", std::filesystem::perms::owner_all);

  // The test's own environment (sanitizer options included) without its bus and display.
  std::vector<std::string> base;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DBUS_SESSION_BUS_ADDRESS" && name != "DISPLAY" && name != "WAYLAND_DISPLAY" &&
        name != "XDG_RUNTIME_DIR" && name != "PATH")
      base.push_back(entry);
  }
  base.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
  base.push_back("XDG_RUNTIME_DIR=" + runtime.string());

  for (const char* display : {"DISPLAY=:99", ""}) {
    SCOPED_TRACE(*display != '\0' ? display : "no DISPLAY");
    std::vector<std::string> env = base;
    if (*display != '\0') env.push_back(display);
    const auto output = home.home() / "output";
    const auto start = std::chrono::steady_clock::now();
    const auto status =
        run_process({QUILL_NOTIFY_ONCE, "Focus round complete", "no bus"}, env, output, 20s);
    EXPECT_EQ(status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(read_text(output), "");
    EXPECT_FALSE(std::filesystem::exists(calls)) << "dbus-launch was run: " << read_text(calls);
    std::filesystem::remove(calls);
  }
}

}  // namespace
}  // namespace quill::test
