/*
 * Checks how record files are found, read, set aside and replaced on disk. Each test gets its own
 * temporary home, puts a file, folder, pipe or nothing at a record's place, and then calls the
 * ordinary load and save functions. A load that cannot use what it finds gives defaults and moves
 * the thing to a `.bak` name, while a missing file leaves no trace. A save goes through a `.tmp`
 * sibling, so the old record survives when the new one cannot be written.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>

#include "fake_store.h"
#include "records/config.h"
#include "records/data_dir.h"
#include "records/history.h"
#include "records/record_file.h"
#include "records/session_token.h"
#include "support/temp_home.h"

namespace quill {
namespace {

TEST(DataDir, IsCreatedUnderHomeOrInTheWorkingFolder) {
  test::TempHome home;
  EXPECT_EQ(data_dir(), home.data());
  EXPECT_TRUE(std::filesystem::is_directory(home.data()));

  unsetenv("HOME");
  // A fallback relative to the working folder would be created there, so the test moves into the
  // temporary home first. The working folder and HOME belong to the whole process, so both are put
  // back before the result is checked.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(home.home());
  std::filesystem::path fallback = data_dir();
  std::filesystem::current_path(cwd);
  setenv("HOME", home.home().c_str(), 1);
  // Without HOME the account's home from the user database is used; only when there is none at
  // all would it be ./brenvik.
  EXPECT_TRUE(fallback.is_absolute() || fallback == std::filesystem::path(".") / "brenvik");
}

TEST(RecordFile, SiblingNames) {
  // The temporary name replaces the extension, while the set-aside name is added after it.
  EXPECT_EQ(temporary_sibling("config.json"), "config.tmp");
  EXPECT_EQ(set_aside_sibling("history.json"), "history.json.bak");
}

TEST(RecordFile, SetsAsideUnreadableFilesAndReplacesAnEarlierCopy) {
  test::TempHome home;
  // Empty, blank, not UTF-8, a wrong type for `days`, and text after the end of the document: all
  // are refused, and the copy must keep the exact bytes.
  const std::string cases[] = {"", "  \n", "\xff\xfe{}", "{\"days\": 5}", "[[]]x"};
  for (const auto& text : cases) {
    home.write("goals.json", text);
    EXPECT_EQ(load_goals(), GoalLog{});
    EXPECT_FALSE(home.exists("goals.json"));
    EXPECT_EQ(home.read("goals.json.bak"), text);  // the newest bad file replaces the older copy
  }
  // A folder where the file should be cannot be read either.
  std::filesystem::create_directory(home.file("history.json"));
  EXPECT_EQ(load_history(), History{});
  EXPECT_TRUE(std::filesystem::is_directory(home.file("history.json.bak")));
}

TEST(RecordFile, APipeInTheFilesPlaceIsSetAsideWithoutWaitingForAWriter) {
  using namespace std::chrono_literals;
  test::TempHome home;
  test::FakeStoreState store;
  SessionTokenKeeper keeper{std::make_unique<test::FakeStore>(store)};
  std::filesystem::create_directories(home.data());
  struct Case {
    std::string name;
    std::function<bool()> loads_defaults;
  } cases[] = {
      {"config.json",
       [&] {
         // Without a usable file the load makes up a new device id, which cannot be known
         // beforehand. It is copied into the expected config so that the other fields can be
         // compared, and checked only for not being empty.
         Config c = load_config(keeper);
         Config expected;
         expected.device_id = c.device_id;
         return c == expected && !c.device_id.empty();
       }},
      {"history.json", [] { return load_history() == History{}; }},
      {"goals.json", [] { return load_goals() == GoalLog{}; }},
  };
  for (const auto& c : cases) {
    const std::filesystem::path pipe = home.file(c.name);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer comes. The load runs on its own
    // thread so that such a wait becomes a failure after ten seconds instead of a hung test.
    auto load = std::async(std::launch::async, c.loads_defaults);
    if (load.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the load waits for a writer of the pipe";
      // Be that writer, so the stuck open() returns and the test can end.
      while (load.wait_for(10ms) != std::future_status::ready) {
        // With `O_NONBLOCK` this open fails as long as no reader is waiting, hence the loop. Once
        // it succeeds, closing the descriptor gives the reader end of file.
        int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    }
    EXPECT_TRUE(load.get()) << c.name;
    struct stat st {};
    // `lstat` looks at the name itself without opening it, so the check cannot block. The pipe
    // must have been moved as it is, not copied or deleted.
    ASSERT_EQ(lstat(home.file(c.name + ".bak").c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.name;
  }
  // The new device id was saved in a regular file.
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(home.file("config.json"))));
  // Loading defaults for the history does not write a file; the config differs because its new id
  // has to be kept.
  EXPECT_FALSE(home.exists("history.json"));
}

TEST(RecordFile, MissingFileIsLeftAlone) {
  test::TempHome home;
  EXPECT_EQ(load_history(), History{});
  EXPECT_FALSE(home.exists("history.json"));
  EXPECT_FALSE(home.exists("history.json.bak"));
}

TEST(RecordFile, FailedWriteLeavesTheOldFile) {
  test::TempHome home;
  History h;
  day_stat_mut(h, *parse_day_key("2026-12-01"), "dev").sessions = 2;
  save_history(h);
  const std::string before = home.read("history.json");
  // The temporary sibling cannot be created: the real file must stay whole.
  std::filesystem::create_directory(home.file("history.tmp"));
  // The change stays in memory: the save below fails without throwing, and the file must still
  // hold just the first day.
  day_stat_mut(h, *parse_day_key("2026-12-02"), "dev").sessions = 9;
  save_history(h);
  EXPECT_EQ(home.read("history.json"), before);
}

TEST(RecordFile, SaveReplacesThroughTheTemporarySibling) {
  test::TempHome home;
  // This is not valid JSON, but saving does not depend on what the old file holds, so it is simply
  // replaced.
  home.write("goals.json", "old");
  GoalLog log;
  add_goal_done(log, *parse_day_key("2026-01-02"), "write");
  save_goals(log);
  EXPECT_FALSE(home.exists("goals.tmp"));
  EXPECT_EQ(home.read("goals.json"),
            "{\n  \"days\": {\n    \"2026-01-02\": [\n      \"write\"\n    ]\n  }\n}");
  EXPECT_EQ(load_goals(), log);
}

}  // namespace
}  // namespace quill
