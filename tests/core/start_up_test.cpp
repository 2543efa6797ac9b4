/*
 * Saves a history and a goal log in a temporary home, runs start_up and checks the shared state it
 * returns. TempHome has to exist before the first save, and both saves have to come before
 * start_up, which loads the files.
 */
#include "core/start_up.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "records/history.h"
#include "support/private_desktop.h"
#include "support/temp_home.h"

namespace quill::test {
namespace {

using namespace std::chrono_literals;

TEST(StartUp, LoadsTheRecordsAndSharesTheState) {
  // Start-up loads, and with a new device id saves, the settings through the program's own
  // keyring entry.
  if (!inside_private_desktop()) GTEST_SKIP() << kNeedsPrivateDesktop;
  TempHome home;
  History history;
  const Day day = std::chrono::year{2024} / 5 / 1;
  day_stat_mut(history, day, "feedfacefeedface") = DayStat{2, 50};
  save_history(history);
  GoalLog goals;
  add_goal_done(goals, day, "write the intro");
  save_goals(goals);

  SharedState shared = start_up();

  struct sigaction action {};
  // A null new action only reads the current one. With SIGPIPE ignored, writing to a closed pipe
  // or socket returns an error instead of ending the program.
  sigaction(SIGPIPE, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_IGN);

  auto state = shared.lock();
  EXPECT_EQ(state->history, history);
  EXPECT_EQ(state->goal_log, goals);
  EXPECT_EQ(state->config.device_id.size(), 16u);
  EXPECT_TRUE(home.exists("config.json")) << "the new device id is saved at once";
  EXPECT_TRUE(state->persist && state->notifications_allowed);
  EXPECT_TRUE(state->sound_sender.has_value());
  EXPECT_EQ(state->phase, Phase::Focus);
  EXPECT_EQ(state->remaining, 25min);
  EXPECT_TRUE(state->request_queue.empty());
}

}  // namespace
}  // namespace quill::test
