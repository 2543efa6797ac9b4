#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fake_store.h"
#include "records/config.h"
#include "records/session_token.h"
#include "support/command_output.h"
#include "support/private_desktop.h"
#include "support/temp_home.h"

extern char** environ;

namespace quill {
namespace platform {
// Readable names in failure messages.
void PrintTo(StoreStatus status, std::ostream* out) {
  *out << (status == StoreStatus::Ok         ? "Ok"
           : status == StoreStatus::NotFound ? "NotFound"
                                             : "Failed");
}
}  // namespace platform

namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

const char* kSignedIn =
    R"({"account": {"server": "https://s.test", "display_name": "Ann"}, "device_id": "d"})";

TEST(SessionToken, ATokenInTheFileMovesToTheStore) {
  test::TempHome home;
  test::FakeStoreState store;
  SessionTokenKeeper keeper(std::make_unique<test::FakeStore>(store));
  home.write("config.json", R"({"account": {"token": "secret-1"}, "device_id": "d"})");
  Config c = load_config(keeper);
  keeper.settle();
  EXPECT_EQ(c.account.token, "secret-1");
  EXPECT_EQ(store.entry, "secret-1");
  EXPECT_NE(home.read("config.json").find("\"token\": \"\""), std::string::npos);
  EXPECT_EQ(home.read("config.json").find("secret-1"), std::string::npos);
  EXPECT_EQ(store.reads, 0);  // the file's token wins; the store is not asked

  // The next start reads it back from the store.
  SessionTokenKeeper again(std::make_unique<test::FakeStore>(store));
  EXPECT_EQ(load_config(again).account.token, "secret-1");
}

TEST(SessionToken, SignOutRemovesTheEntryAndSaveNeverWritesTheToken) {
  test::TempHome home;
  test::FakeStoreState store;
  store.entry = "tok";
  SessionTokenKeeper keeper(std::make_unique<test::FakeStore>(store));
  home.write("config.json", kSignedIn);
  Config c = load_config(keeper);
  ASSERT_EQ(c.account.token, "tok");
  save_config(c, keeper);
  keeper.settle();
  EXPECT_EQ(store.writes, 0);  // unchanged: no needless trip to the store
  EXPECT_EQ(home.read("config.json").find("tok\""), std::string::npos);
  c.account.token.clear();
  save_config(c, keeper);
  keeper.settle();
  EXPECT_FALSE(store.entry);
}

TEST(SessionToken, AFailedReadNeverDeletesTheStoredSession) {
  test::TempHome home;
  test::FakeStoreState store;
  store.entry = "good-session";
  store.read_fails = true;  // e.g. the keyring did not answer in time
  SessionTokenKeeper keeper(std::make_unique<test::FakeStore>(store));
  home.write("config.json", kSignedIn);
  Config c = load_config(keeper);
  EXPECT_EQ(c.account.token, "");
  c.volume = 0.2f;
  save_config(c, keeper);  // any later save of the settings
  keeper.settle();
  EXPECT_EQ(store.entry, "good-session");
  EXPECT_EQ(store.removes, 0);

  // A session of this run's own that is then signed out does remove the entry.
  c.account.token = "new-session";
  save_config(c, keeper);
  keeper.settle();
  EXPECT_EQ(store.entry, "new-session");
  c.account.token.clear();
  save_config(c, keeper);
  keeper.settle();
  EXPECT_FALSE(store.entry);
}

TEST(SessionToken, DefaultsAfterASetAsideFileSignOut) {
  test::TempHome home;
  test::FakeStoreState store;
  store.entry = "old";
  SessionTokenKeeper keeper(std::make_unique<test::FakeStore>(store));
  home.write("config.json", "{broken");
  Config c = load_config(keeper);
  keeper.settle();
  EXPECT_EQ(c.account.token, "");
  EXPECT_FALSE(store.entry);  // the settings were reset, and the account with them
}

// A keyring that takes the call and does not answer must not hold up the save: the settings
// reach the disk at once, and the store catches up with the newest token once it answers.
TEST(SessionToken, ASaveReturnsWhileTheStoreHangsAndOnlyTheNewestTokenFollows) {
  test::TempHome home;
  test::FakeStoreState store;
  store.entry = "old";
  SessionTokenKeeper keeper(std::make_unique<test::FakeStore>(store));
  home.write("config.json", kSignedIn);
  Config c = load_config(keeper);
  ASSERT_EQ(c.account.token, "old");

  store.hold();
  c.account.token = "first";
  save_config(c, keeper);
  store.wait_for_calls(1);  // the write of "first" is under way and does not return
  for (const char* token : {"second", "third", "newest"}) {
    c.account.token = token;
    c.focus_min += 5;
    save_config(c, keeper);
    // Back from the save while the store still holds the first write.
    EXPECT_EQ(store.calls_so_far(), Calls{"write first"});
    EXPECT_NE(home.read("config.json").find("\"focus_min\": " + std::to_string(c.focus_min)),
              std::string::npos);
  }
  EXPECT_NE(home.read("config.json").find("\"token\": \"\""), std::string::npos);

  store.release();
  keeper.settle();
  EXPECT_EQ(store.calls, (Calls{"write first", "write newest"}));
  EXPECT_EQ(store.entry, "newest");
}

// What reaches the store for a run of tokens given to the keeper. Unless the first call is held,
// the keeper settles after each token, so that every token is seen on its own.
TEST(SessionToken, TheStoreFollowsTheTokensGiven) {
  struct Case {
    const char* name;
    std::optional<std::string> entry;  // in the store at start
    bool read_fails;
    bool write_fails;
    bool hold_first;  // the first store call waits until every later token was given
    std::vector<std::string> given;
    Calls calls;  // the store calls made, in order
    std::optional<std::string> final_entry;
  };
  const Case cases[] = {
      {"sign-out after a good read removes", "tok", false, false, false, {""}, {"remove"}, {}},
      {"signed out with nothing stored: no call", {}, false, false, false, {"", ""}, {}, {}},
      {"the stored token again: no call", "tok", false, false, false, {"tok", "tok"}, {}, "tok"},
      {"a failed read never removes", "good", true, false, false, {"", ""}, {}, "good"},
      {"a failed read, then a session of this run, then sign-out",
       "good",
       true,
       false,
       false,
       {"mine", ""},
       {"write mine", "remove"},
       {}},
      {"a session of this run whose write failed still signs out",
       "good",
       true,
       true,
       false,
       {"mine", ""},
       {"write mine", "remove"},
       {}},
      {"a failed write is tried again at the next save",
       "old",
       false,
       true,
       false,
       {"new", "new"},
       {"write new", "write new"},
       "old"},
      {"only the newest of the tokens given during a write follows it",
       {},
       false,
       false,
       true,
       {"1", "2", "3"},
       {"write 1", "write 3"},
       "3"},
      {"sign-out during the sign-in's write removes after it",
       {},
       false,
       false,
       true,
       {"new", ""},
       {"write new", "remove"},
       {}},
      {"back to the stored token during another write: the later one wins",
       "A",
       false,
       false,
       true,
       {"B", "A"},
       {"write B", "write A"},
       "A"},
      {"a failed read, sign-in and sign-out during a held write",
       "good",
       true,
       false,
       true,
       {"x", "y", ""},
       {"write x", "remove"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeStoreState store;
    store.entry = c.entry;
    store.read_fails = c.read_fails;
    store.write_fails = c.write_fails;
    SessionTokenKeeper keeper(std::make_unique<test::FakeStore>(store));
    keeper.load();
    if (c.hold_first) store.hold();
    for (size_t i = 0; i < c.given.size(); ++i) {
      keeper.store(c.given[i]);
      if (!c.hold_first) {
        keeper.settle();
      } else if (i == 0) {
        store.wait_for_calls(1);
      }
    }
    store.release();
    keeper.settle();
    EXPECT_EQ(store.calls, c.calls);
    EXPECT_EQ(store.entry, c.final_entry);
  }
}

// The real Secret Service on the private session bus that the test script starts.
TEST(SessionToken, RealKeyringKeepsTheToken) {
  if (!test::inside_private_desktop()) GTEST_SKIP() << test::kNeedsPrivateDesktop;
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  test::TempHome home;
  std::string service = "quill-test-" + std::to_string(std::random_device{}());
  // Generous time-outs: sanitizer builds run the suite in parallel and are slow.
  const std::chrono::seconds timeout{20};
  platform::SecretServiceStore probe(service, timeout);
  if (probe.read().status == platform::StoreStatus::Failed) GTEST_SKIP() << "no Secret Service";

  SessionTokenKeeper keeper(std::make_unique<platform::SecretServiceStore>(service, timeout));
  home.write("config.json", R"({"account": {"token": "s3cr\u00e9t"}, "device_id": "d"})");
  EXPECT_EQ(load_config(keeper).account.token, "s3cr\xc3\xa9t");
  keeper.settle();
  EXPECT_EQ(home.read("config.json").find("s3cr"), std::string::npos);
  auto stored = probe.read();
  EXPECT_EQ(stored.status, platform::StoreStatus::Ok);
  EXPECT_EQ(stored.secret, "s3cr\xc3\xa9t");

  SessionTokenKeeper next_run(std::make_unique<platform::SecretServiceStore>(service, timeout));
  Config c = load_config(next_run);
  EXPECT_EQ(c.account.token, "s3cr\xc3\xa9t");
  c.account.token.clear();
  save_config(c, next_run);
  next_run.settle();
  EXPECT_EQ(probe.read().status, platform::StoreStatus::NotFound);
}

// The process that owns a name on the session bus, or none.
std::optional<pid_t> bus_name_owner(const std::string& name) {
  std::string reply = test::command_output(
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.GetConnectionUnixProcessID " +
      name + " 2>/dev/null");
  std::smatch m;
  if (!std::regex_search(reply, m, std::regex("uint32 ([0-9]+)"))) return std::nullopt;
  return static_cast<pid_t>(std::stol(m[1]));
}

std::string process_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// True once every thread of the process is stopped ('T' in its stat line).
bool all_threads_stopped(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  if (error) return false;
  for (const auto& task : tasks) {
    std::ifstream in(task.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    auto end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos || end_of_name + 2 >= stat.size()) return false;
    if (stat[end_of_name + 2] != 'T') return false;
  }
  return true;
}

// Stops a process with SIGSTOP, so that it keeps its bus name but answers nothing, and resumes
// it at the end of the scope. A watcher process resumes it as well when this test process dies
// first: the watcher waits for the end of a pipe that only this process holds open.
class StoppedProcess {
 public:
  explicit StoppedProcess(pid_t pid) : pid_(pid) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    std::string script = "read -r _; kill -CONT " + std::to_string(pid);
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, script.data(), nullptr};
    int spawned = posix_spawn(&watcher_, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
      close(fds[1]);
      return;
    }
    pipe_ = fds[1];
    if (kill(pid_, SIGSTOP) != 0) return;
    // The stop takes hold when each thread is next scheduled.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!all_threads_stopped(pid_)) {
      if (std::chrono::steady_clock::now() > give_up) return;
      std::this_thread::yield();
    }
    stopped_ = true;
  }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;
  ~StoppedProcess() {
    kill(pid_, SIGCONT);
    if (pipe_ >= 0) {
      close(pipe_);
      int status = 0;
      waitpid(watcher_, &status, 0);
    }
  }
  bool stopped() const { return stopped_; }

 private:
  pid_t pid_;
  pid_t watcher_ = -1;
  int pipe_ = -1;
  bool stopped_ = false;
};

// The tester's case on the real Secret Service: the keyring daemon of the private desktop holds
// its bus name but is stopped, so every call to it hangs. A save must not wait for it.
TEST(SessionToken, AHungKeyringDoesNotHoldUpASave) {
  if (!test::inside_private_desktop()) GTEST_SKIP() << test::kNeedsPrivateDesktop;
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  std::optional<pid_t> keyring = bus_name_owner("org.freedesktop.secrets");
  if (!keyring || process_name(*keyring).rfind("gnome-keyring", 0) != 0) {
    GTEST_SKIP() << "no gnome-keyring daemon of the private desktop to stop";
  }
  test::TempHome home;
  const std::string service = "quill-test-hung-" + std::to_string(getpid());
  const std::chrono::seconds timeout{20};  // sanitizer builds in parallel are slow
  SessionTokenKeeper keeper(std::make_unique<platform::SecretServiceStore>(service, timeout));
  home.write("config.json", kSignedIn);
  Config c = load_config(keeper);
  ASSERT_EQ(c.account.token, "");

  {
    StoppedProcess hung(*keyring);
    ASSERT_TRUE(hung.stopped());
    c.account.token = "while-hung";
    c.focus_min = 31;
    const auto start = std::chrono::steady_clock::now();
    save_config(c, keeper);
    // A save that waited for the keyring would take the whole time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_NE(home.read("config.json").find("\"focus_min\": 31"), std::string::npos);
  }

  // Once the keyring answers again, the token given meanwhile reaches it.
  keeper.settle();
  platform::SecretServiceStore probe(service, timeout);
  platform::StoreRead stored = probe.read();
  EXPECT_EQ(stored.status, platform::StoreStatus::Ok);
  EXPECT_EQ(stored.secret, "while-hung");
  c.account.token.clear();
  save_config(c, keeper);
  keeper.settle();
  EXPECT_EQ(probe.read().status, platform::StoreStatus::NotFound);
}

}  // namespace
}  // namespace quill
