#include "platform/credential_store.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/private_desktop.h"
#include "support/scoped_env.h"

namespace quill::platform {

// Readable names in failure messages.
void PrintTo(StoreStatus status, std::ostream* out) {
  *out << (status == StoreStatus::Ok         ? "Ok"
           : status == StoreStatus::NotFound ? "NotFound"
                                             : "Failed");
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A hang would show as many seconds; a bound this loose never trips on a slow machine.
constexpr auto kHangBound = 5s;

using test::ScopedEnv;

class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("quill-cs-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A service name no other test (or test process) uses.
std::string unique_service(const std::string& tag = "") {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "quillbloom-test-" + std::string(info->test_suite_name()) + "." +
                     info->name() + "-" + std::to_string(getpid());
  std::replace(name.begin(), name.end(), '/', '.');
  return tag.empty() ? name : name + "-" + tag;
}

std::vector<std::string> collection_paths_in(const std::string& text) {
  static const std::regex path("'(/org/freedesktop/secrets/collection/[^']*)'");
  std::vector<std::string> paths;
  for (std::sregex_iterator it(text.begin(), text.end(), path), end; it != end; ++it) {
    paths.push_back((*it)[1]);
  }
  return paths;
}

// Asks the Secret Service directly (not through the code under test) which items carry our
// service attribute.
std::vector<std::string> items_of(const std::string& service) {
  return collection_paths_in(test::command_output(
      "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
      "--method org.freedesktop.Secret.Service.SearchItems \"{'service': '" +
      service + "'}\" 2>/dev/null"));
}

std::string default_collection() {
  std::vector<std::string> paths = collection_paths_in(test::command_output(
      "gdbus call --session --dest org.freedesktop.secrets --object-path "
      "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.ReadAlias default "
      "2>/dev/null"));
  return paths.empty() ? std::string() : paths.front();
}

std::string label_of(const std::string& item) {
  return test::command_output(
      "gdbus call --session --dest org.freedesktop.secrets --object-path " + item +
      " --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Item Label "
      "2>/dev/null");
}

void expect_secret(CredentialStore& store, const std::string& secret) {
  StoreRead got = store.read();
  EXPECT_EQ(got.status, StoreStatus::Ok);
  EXPECT_EQ(got.secret, secret);
}

// Tests against the real keyring write to the Secret Service, so they only run in the private
// desktop session of scripts/desktop-env, never against the user's own keyring.
// The real keyring answers within the program's time-out on an idle machine; sanitizer builds
// running the suite in parallel are far slower, and a time-out there is no fault of the store.
constexpr std::chrono::seconds kKeyringTimeout{20};

class CredentialStoreKeyring : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::inside_private_desktop()) GTEST_SKIP() << test::kNeedsPrivateDesktop;
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
  }
};

TEST_F(CredentialStoreKeyring, WriteReplaceAndRemoveOneEntry) {
  const std::string service = unique_service();
  SecretServiceStore store(service, kKeyringTimeout);

  EXPECT_EQ(store.read().status, StoreStatus::NotFound);
  EXPECT_TRUE(store.remove()) << "removing an absent entry succeeds";

  ASSERT_TRUE(store.write("first-token"));
  expect_secret(store, "first-token");
  ASSERT_TRUE(store.write("second-token"));
  expect_secret(store, "second-token");
  SecretServiceStore again(service, kKeyringTimeout);
  expect_secret(again, "second-token");

  // One entry, replaced in place, labelled, in the default collection.
  std::vector<std::string> items = items_of(service);
  ASSERT_EQ(items.size(), 1u);
  const std::string collection = default_collection();
  ASSERT_FALSE(collection.empty());
  EXPECT_EQ(items[0].rfind(collection + "/", 0), 0u) << items[0];
  EXPECT_NE(label_of(items[0]).find("'Quillbloom session token'"), std::string::npos);

  EXPECT_TRUE(store.remove());
  EXPECT_EQ(store.read().status, StoreStatus::NotFound);
  EXPECT_TRUE(items_of(service).empty());
  EXPECT_TRUE(store.remove());
}

TEST_F(CredentialStoreKeyring, ServicesDoNotSeeEachOther) {
  SecretServiceStore a(unique_service("a"), kKeyringTimeout);
  SecretServiceStore b(unique_service("b"), kKeyringTimeout);

  ASSERT_TRUE(a.write("alpha"));
  EXPECT_EQ(b.read().status, StoreStatus::NotFound);
  ASSERT_TRUE(b.write("beta"));
  expect_secret(a, "alpha");

  EXPECT_TRUE(a.remove());
  expect_secret(b, "beta");
  EXPECT_TRUE(b.remove());
}

TEST_F(CredentialStoreKeyring, SecretBytesRoundTrip) {
  std::string long_token;
  for (int i = 0; i < 4096; ++i) long_token += static_cast<char>('!' + i % 90);
  const std::vector<std::string> secrets = {
      "žluťoučký kůň — 蜂 🐝 ✓",
      "with\nnewline, 'quotes' and \"double\" \\ backslash",
      long_token,
  };
  for (size_t i = 0; i < secrets.size(); ++i) {
    SCOPED_TRACE(i);
    SecretServiceStore store(unique_service(std::to_string(i)), kKeyringTimeout);
    ASSERT_TRUE(store.write(secrets[i]));
    expect_secret(store, secrets[i]);
    EXPECT_TRUE(store.remove());
  }
}

// Every call fails as a whole, and promptly.
void expect_unavailable(const std::string& service, std::chrono::milliseconds timeout) {
  SecretServiceStore store(service, timeout);

  auto start = Clock::now();
  EXPECT_EQ(store.read().status, StoreStatus::Failed);
  EXPECT_LT(Clock::now() - start, kHangBound);

  start = Clock::now();
  EXPECT_FALSE(store.write("token"));
  EXPECT_LT(Clock::now() - start, kHangBound);

  start = Clock::now();
  EXPECT_FALSE(store.remove());
  EXPECT_LT(Clock::now() - start, kHangBound);
}

TEST(CredentialStoreWithoutService, FailsAtOnceWhenThereIsNoBus) {
  TempDir dir;
  const std::string missing_socket = "unix:path=" + (dir.path() / "no-such-socket").string();
  const std::string empty_runtime_dir = dir.path().string();
  struct Case {
    const char* name;
    const char* bus_address;  // nullptr: unset
    const char* runtime_dir;  // nullptr: unset
  };
  const Case cases[] = {
      {"bus socket missing", missing_socket.c_str(), nullptr},
      {"no address, no runtime bus", nullptr, empty_runtime_dir.c_str()},
      {"no address, no runtime dir", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.bus_address);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime_dir);
    expect_unavailable(unique_service(), 3s);
  }
}

// A bus that takes the connection and never says a word: each call must give up at its
// time-out and leave the stuck call behind.
TEST(CredentialStoreWithoutService, GivesUpOnASilentBusAtTheTimeOut) {
  TempDir dir;
  const std::string socket_path = (dir.path() / "bus").string();
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 16), 0);

  {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_path).c_str());
    const auto start = Clock::now();
    expect_unavailable(unique_service(), 300ms);
    // Three calls that each waited for their time-out: the bus really was silent.
    EXPECT_GE(Clock::now() - start, 3 * 300ms);
  }

  // The calls left behind now see the connection reset and finish.
  close(listener);
}

}  // namespace
}  // namespace quill::platform
