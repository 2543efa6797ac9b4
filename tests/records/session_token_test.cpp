#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "config/config.h"
#include "config/session_token.h"
#include "fake_store.h"
#include "support/temp_home.h"

namespace quill {
namespace {

const char* kSignedIn =
    R"({"account": {"server": "https://s.test", "display_name": "Ann"}, "device_id": "d"})";

TEST(SessionToken, ATokenInTheFileMovesToTheStore) {
  test::TempHome home;
  test::FakeStoreState store;
  SessionTokenKeeper keeper(std::make_unique<test::FakeStore>(store));
  home.write("config.json", R"({"account": {"token": "secret-1"}, "device_id": "d"})");
  Config c = load_config(keeper);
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
  EXPECT_EQ(store.writes, 0);  // unchanged: no needless trip to the store
  EXPECT_EQ(home.read("config.json").find("tok\""), std::string::npos);
  c.account.token.clear();
  save_config(c, keeper);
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
  EXPECT_EQ(store.entry, "good-session");
  EXPECT_EQ(store.removes, 0);

  // A session of this run's own that is then signed out does remove the entry.
  c.account.token = "new-session";
  save_config(c, keeper);
  EXPECT_EQ(store.entry, "new-session");
  c.account.token.clear();
  save_config(c, keeper);
  EXPECT_FALSE(store.entry);
}

TEST(SessionToken, DefaultsAfterASetAsideFileSignOut) {
  test::TempHome home;
  test::FakeStoreState store;
  store.entry = "old";
  SessionTokenKeeper keeper(std::make_unique<test::FakeStore>(store));
  home.write("config.json", "{broken");
  Config c = load_config(keeper);
  EXPECT_EQ(c.account.token, "");
  EXPECT_FALSE(store.entry);  // the settings were reset, and the account with them
}

// The real Secret Service on the private session bus that the test script starts.
TEST(SessionToken, RealKeyringKeepsTheToken) {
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
  EXPECT_EQ(home.read("config.json").find("s3cr"), std::string::npos);
  auto stored = probe.read();
  EXPECT_EQ(stored.status, platform::StoreStatus::Ok);
  EXPECT_EQ(stored.secret, "s3cr\xc3\xa9t");

  SessionTokenKeeper next_run(std::make_unique<platform::SecretServiceStore>(service, timeout));
  Config c = load_config(next_run);
  EXPECT_EQ(c.account.token, "s3cr\xc3\xa9t");
  c.account.token.clear();
  save_config(c, next_run);
  EXPECT_EQ(probe.read().status, platform::StoreStatus::NotFound);
}

}  // namespace
}  // namespace quill
