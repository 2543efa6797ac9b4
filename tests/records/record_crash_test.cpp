// A process saving the record files is killed (SIGKILL) at random moments, again and again; after
// every kill each file must still be some round's whole record, and none may be set aside.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "fake_store.h"
#include "records/config.h"
#include "records/history.h"
#include "records/session_token.h"
#include "save_loop_records.h"
#include "support/child_process.h"
#include "support/temp_home.h"

namespace quill {
namespace {

constexpr int kKills = 200;

// Starts the save loop at `first_round`; `ready` tells whether it reached its first save.
test::Child start_save_loop(int first_round, bool& ready) {
  ready = false;
  int fds[2];
  if (::pipe(fds) != 0) return {};
  test::Child child =
      test::spawn({QUILL_SAVE_LOOP, std::to_string(first_round), std::to_string(fds[1])}, fds[1]);
  ::close(fds[1]);
  pollfd wait{fds[0], POLLIN, 0};
  char byte = 0;
  ready = child.running() && ::poll(&wait, 1, 10'000) == 1 && ::read(fds[0], &byte, 1) == 1;
  ::close(fds[0]);
  return child;
}

TEST(RecordFileCrash, SavesKilledAtRandomMomentsLeaveEveryFileWhole) {
  test::TempHome home;
  test::FakeStoreState store;
  SessionTokenKeeper keeper{std::make_unique<test::FakeStore>(store)};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> round_of_start(1, test::kMaxRound);
  // One or two rounds of saves (each flushes three files and the folder three times).
  std::uniform_int_distribution<int> delay_us(0, 20'000);
  // What the killed loops leave must be whole from the start.
  save_config(test::config_of_round(1), keeper);
  save_history(test::history_of_round(1));
  save_goals(test::goals_of_round(1));

  int temporaries_left = 0;
  for (int kill_no = 0; kill_no < kKills; ++kill_no) {
    SCOPED_TRACE("kill " + std::to_string(kill_no));
    bool ready = false;
    test::Child child = start_save_loop(round_of_start(random), ready);
    ASSERT_TRUE(ready) << "the save loop did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid(), &status, 0), child.pid());
    child.release();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the save loop ended on its own, status " << status;

    for (const char* name : {"config.tmp", "history.tmp", "goals.tmp"}) {
      temporaries_left += home.exists(name) ? 1 : 0;
    }
    EXPECT_NE(test::round_of(load_config(keeper)), 0) << home.read("config.json");
    EXPECT_NE(test::round_of(load_history()), 0) << home.read("history.json");
    EXPECT_NE(test::round_of(load_goals()), 0) << home.read("goals.json");
    for (const auto& entry : std::filesystem::directory_iterator(home.data())) {
      const std::string name = entry.path().filename().string();
      ASSERT_FALSE(name.ends_with(".bak")) << name << " was set aside";
    }
  }
  // Proof that kills landed in the middle of saves, not only between them.
  EXPECT_GT(temporaries_left, 0);
}

}  // namespace
}  // namespace quill
