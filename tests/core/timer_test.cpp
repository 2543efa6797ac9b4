/*
 * Drives the timer with invented instants and days, then checks the phases, credited minutes,
 * goals, saved files, sounds, notifications and queued requests that result. No test waits for a
 * round to pass: time is either stepped through timer_tick, as the worker loop does, or jumps to
 * the deadline in finish_round. Cases put their settings in config before make_state builds the
 * state from it; a change during a round goes to state->config instead.
 */
#include "core/timer.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/request_queue.h"
#include "engine_fixture.h"
#include "notification_recorder.h"
#include "records/data_dir.h"

namespace quill::test {
namespace {

// Counts how often a file in the data folder was replaced (saves write a sibling and rename it).
class ReplacementCounter {
 public:
  // Only renames after this point are seen, so the counter has to be made before the first save it
  // should count. The descriptor is non-blocking so that count() can stop when no event is
  // waiting.
  explicit ReplacementCounter(const std::filesystem::path& dir) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Both halves of each rename, so that equal events never follow each other (the kernel
    // merges those).
    inotify_add_watch(fd_, dir.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~ReplacementCounter() { close(fd_); }
  int count(const std::string& name) {
    // Aligned because the events are read in place through a cast pointer.
    alignas(inotify_event) char buf[65536];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      // With nothing left to read, the non-blocking read returns -1, which ends the loop.
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        // Only the arriving half of a rename counts, so one save adds one.
        if ((ev->mask & IN_MOVED_TO) && ev->len > 0 && name == ev->name) ++seen_;
        // Events vary in size: each header is followed by ev->len bytes that hold the name and its
        // padding.
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    // The total since construction, not since the last call.
    return seen_;
  }

 private:
  int fd_;
  int seen_ = 0;
};

class TimerTest : public EngineTest {
 protected:
  // Ticks as the worker loop does, every `step` after `from` up to `to`.
  void tick_until(Instant from, Instant to, Duration step, Day day) {
    // `from` itself gets no tick, so calls that follow each other, such as 0 to 59 s and 59 s to 2
    // min, tick each instant once.
    for (Instant t = from + step; t <= to; t += step) timer_tick(*state, t, day);
  }
  // Runs the current round to its end, starting it first when paused; returns the end.
  Instant finish_round(Instant now) {
    if (!state->running) toggle_running(*state, now, day1);
    // Copied before the tick, because ending the round replaces or clears the deadline.
    const Instant end = *state->deadline;
    timer_tick(*state, end, day1);
    return end;
  }
  // Changes only config, so it has to be called before make_state.
  void sign_in() { config.account.token = "secret-token"; }
};

TEST_F(TimerTest, FirstRoundIsSetUpFromTheFocusSetting) {
  // A setting of 0 minutes gives a round of one minute, the same as a setting of 1.
  for (auto [focus_min, seconds] : {std::pair{0u, 60}, {1u, 60}, {25u, 1500}}) {
    config.focus_min = focus_min;
    AppState s = new_app_state(config, History{}, std::nullopt);
    EXPECT_EQ(s.remaining, std::chrono::seconds(seconds)) << focus_min;
    EXPECT_EQ(s.phase, Phase::Focus);
    EXPECT_EQ(s.round, 1u);
    EXPECT_FALSE(s.running);
    EXPECT_TRUE(s.round_untouched);
    EXPECT_FALSE(s.deadline || s.credited_at);
    EXPECT_FALSE(s.persist || s.notifications_allowed) << "no sound sender: capture-like run";
  }
  AppState& s = make_state(true);
  EXPECT_TRUE(s.persist && s.notifications_allowed);
  EXPECT_TRUE(s.sound_sender.has_value());
}

TEST_F(TimerTest, TwentyFiveMinuteRoundIsCreditedMinuteByMinute) {
  ReplacementCounter replaced(data_dir());
  make_state();
  toggle_running(*state, t0, day1);
  // 25 * 600 ticks of 100 ms are the 1500 s of the round.
  for (int i = 1; i <= 25 * 600; ++i) {
    const Instant now = t0 + i * 100ms;
    timer_tick(*state, now, day1);
    // Just before and at each whole minute.
    if (i % 600 == 599 || i % 600 == 0) {
      // The division rounds down: tick 599, at 59.9 s, expects 0 minutes and tick 600 expects 1.
      ASSERT_EQ(minutes_on(day1), static_cast<unsigned>(i / 600)) << i;
    }
  }
  EXPECT_EQ(minutes_on(day1), 25u);
  EXPECT_EQ(sessions_on(day1), 1u);
  // The 25 minutes credited one by one and the finished session make 26 saves.
  EXPECT_EQ(replaced.count("history.json"), 26);
  EXPECT_EQ(load_history(), state->history);
  EXPECT_EQ(sound_kinds(), std::vector{SoundKind::FocusComplete});
  // auto_start_break is on by default: the short break runs at once.
  EXPECT_EQ(state->phase, Phase::ShortBreak);
  EXPECT_TRUE(state->running);
  // The break counts from the end of the focus round, with no gap between them.
  EXPECT_EQ(state->deadline, t0 + 25min + 5min);
  EXPECT_EQ(state->last_tick_second, 300u);
}

TEST_F(TimerTest, PauseAtFourFiftyNineKeepsTheSeconds) {
  make_state();
  toggle_running(*state, t0, day1);
  tick_until(t0, t0 + 299s, 1s, day1);
  toggle_running(*state, t0 + 299s, day1);
  // 299 s hold four whole minutes. The other 59 s are not lost: they stay in focus_elapsed and
  // count toward the fifth minute after the pause.
  EXPECT_EQ(minutes_on(day1), 4u);
  EXPECT_FALSE(state->running || state->deadline || state->credited_at);
  EXPECT_EQ(state->remaining, 1500s - 299s);
  EXPECT_EQ(state->focus_elapsed, 299s);

  // Time while paused counts for nothing.
  timer_tick(*state, t0 + 900s, day1);
  toggle_running(*state, t0 + 1000s, day1);
  // 1500 s less the 299 s already run leaves 1201 s, counted from the moment of resuming.
  EXPECT_EQ(state->deadline, t0 + 1000s + 1201s);
  // Brings the elapsed time to 299.999 s, just short of the fifth minute; the next tick reaches
  // 300 s exactly.
  timer_tick(*state, t0 + 1000s + 999ms, day1);
  EXPECT_EQ(minutes_on(day1), 4u);
  timer_tick(*state, t0 + 1001s, day1);
  EXPECT_EQ(minutes_on(day1), 5u);
}

TEST_F(TimerTest, SkipRestartAndResetDropTheUncreditedSeconds) {
  enum class Op { Skip, Restart, Reset };
  for (Op op : {Op::Skip, Op::Restart, Op::Reset}) {
    make_state();
    state->goal = "draft";
    toggle_running(*state, t0, day1);
    tick_until(t0, t0 + 299s, 1s, day1);
    // Half a second after the last tick, so there is also time that no tick has counted yet.
    const Instant at = t0 + 299s + 500ms;
    switch (op) {
      case Op::Skip:
        skip_round(*state, at);
        EXPECT_EQ(state->phase, Phase::ShortBreak);
        EXPECT_TRUE(state->running) << "a running round goes on running";
        EXPECT_EQ(state->goal, "");
        break;
      case Op::Restart:
        restart_round(*state);
        EXPECT_EQ(state->phase, Phase::Focus);
        EXPECT_EQ(state->goal, "draft");
        break;
      case Op::Reset:
        reset_timer(*state);
        EXPECT_EQ(state->phase, Phase::Focus);
        EXPECT_EQ(state->goal, "");
        break;
    }
    // Restart and reset leave the timer paused, while a skipped round is already running on.
    if (!state->running) toggle_running(*state, at, day1);
    // If the 299 s were carried over, these 30 s would pass the 300 s mark and credit a fifth
    // minute.
    tick_until(at, at + 30s, 1s, day1);
    EXPECT_EQ(minutes_on(day1), 4u) << static_cast<int>(op);
    EXPECT_EQ(sessions_on(day1), 0u);
    EXPECT_TRUE(sound_kinds().empty()) << "no chime on skip";
  }
}

TEST_F(TimerTest, RoundsOfACycle) {
  using Step = std::pair<Phase, std::uint32_t>;
  // Each step is the phase and round number after one more round has ended. The number stays the
  // same through a break and goes up when the break ends, or returns to 1 after the long break. A
  // setting of 0 rounds behaves like 1: every focus round is followed by a long break.
  const std::vector<std::tuple<std::uint32_t, std::vector<Step>>> cases{
      {4,
       {{Phase::ShortBreak, 1},
        {Phase::Focus, 2},
        {Phase::ShortBreak, 2},
        {Phase::Focus, 3},
        {Phase::ShortBreak, 3},
        {Phase::Focus, 4},
        {Phase::LongBreak, 4},
        {Phase::Focus, 1}}},
      {0, {{Phase::LongBreak, 1}, {Phase::Focus, 1}, {Phase::LongBreak, 1}, {Phase::Focus, 1}}},
      {1, {{Phase::LongBreak, 1}, {Phase::Focus, 1}, {Phase::LongBreak, 1}}},
  };
  for (const auto& [rounds, steps] : cases) {
    config.rounds = rounds;
    config.auto_start_break = true;
    config.auto_start_focus = false;
    make_state();
    Instant now = t0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // Noted before finish_round, which moves the state on to the next phase.
      const Phase ended = state->phase;
      now = finish_round(now);
      EXPECT_EQ(std::pair(state->phase, state->round), steps[i]) << rounds << " step " << i;
      EXPECT_EQ(state->remaining, round_length(config, state->phase));
      // Breaks start by themselves here, focus rounds wait for the user.
      EXPECT_EQ(state->running, ended == Phase::Focus);
    }
    // Steps alternate between focus and break ends, beginning with a focus end, so 8 steps hold 4
    // sessions and 3 steps hold 2.
    EXPECT_EQ(sessions_on(day1), (steps.size() + 1) / 2);
  }
}

TEST_F(TimerTest, RoundEndNotifications) {
  struct Case {
    std::uint32_t rounds, short_min, long_min;
    NotificationText focus_end, break_end;
    std::chrono::seconds break_length;
  };
  // The texts show the settings as they stand, while a break lasts at least a minute: a setting of
  // 0 is announced as 0 min and runs for 60 s.
  const std::vector<Case> cases{
      {4,
       5,
       15,
       {"Focus round complete", "Time for a short break (5 min)."},
       {"Break is over", "Ready for focus round 2 of 4."},
       300s},
      {4,
       0,
       15,
       {"Focus round complete", "Time for a short break (0 min)."},
       {"Break is over", "Ready for focus round 2 of 4."},
       60s},
      {0,
       5,
       15,
       {"Focus round complete", "Time for a long break (15 min)."},
       {"Break is over", "Ready for focus round 1 of 0."},
       900s},
      {1,
       5,
       0,
       {"Focus round complete", "Time for a long break (0 min)."},
       {"Break is over", "Ready for focus round 1 of 1."},
       60s},
  };
  for (const Case& c : cases) {
    NotificationRecorder recorder;
    config.rounds = c.rounds;
    config.short_break_min = c.short_min;
    config.long_break_min = c.long_min;
    make_state(true);
    Instant now = finish_round(t0);
    // The deadline is set here because the break starts by itself.
    EXPECT_EQ(*state->deadline - now, c.break_length);
    // Each notification has its own thread: wait for the first before the second is posted.
    ASSERT_EQ(recorder.wait_for(1).size(), 1u);
    finish_round(now);
    const auto posted = recorder.wait_for(2);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], c.focus_end);
    EXPECT_EQ(posted[1], c.break_end);
    EXPECT_EQ((std::vector{SoundKind::FocusComplete, SoundKind::BreakOver}), sound_kinds());
  }
}

TEST_F(TimerTest, NoNotificationWhenSwitchedOffOrNotAllowed) {
  // The first case has both switches on but notifications not allowed; the second allows them with
  // both switches off. Each condition is thus shown to be enough alone.
  for (auto [allowed, focus_switch, break_switch] :
       {std::tuple{false, true, true}, {true, false, false}}) {
    NotificationRecorder recorder;
    config.notify_focus_end = focus_switch;
    config.notify_break_end = break_switch;
    make_state(allowed);
    // The inner call ends the focus round and the outer one the break, so both kinds of
    // notification had their chance.
    finish_round(finish_round(t0));
    // A notification posted afterwards arrives alone: nothing was posted before it.
    state->notifications_allowed = true;
    post_notification(*state, "marker", "");
    const auto posted = recorder.wait_for(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].title, "marker");
  }
}

TEST_F(TimerTest, GoalThroughTheRoundEnds) {
  struct Case {
    std::string goal;
    bool ticked;
    std::string after_focus;  // the goal during the break
    std::string after_break;  // in the next focus round
  };
  // A blank goal is cleared when the focus round ends. A ticked goal stays through the break and
  // goes at its end, and an unticked one is carried into the next focus round.
  const std::vector<Case> cases{
      {"   ", false, "", ""},
      {"", false, "", ""},
      {"write", false, "write", "write"},
      {"write", true, "write", ""},
  };
  for (const Case& c : cases) {
    make_state();
    state->goal = c.goal;
    if (c.ticked) set_goal_done(*state, true, t0, day1);
    Instant now = finish_round(t0);
    EXPECT_EQ(state->goal, c.after_focus) << "'" << c.goal << "' " << c.ticked;
    EXPECT_EQ(state->goal_done, c.ticked);
    finish_round(now);
    EXPECT_EQ(state->goal, c.after_break) << "'" << c.goal << "' " << c.ticked;
    EXPECT_FALSE(state->goal_done);
    EXPECT_EQ(state->goal_done_at.has_value(), false);
  }
}

TEST_F(TimerTest, TickingTheGoalOffAndBack) {
  sign_in();
  config.account.sync_goals = true;
  make_state();
  // The same goal on an earlier day, so that unticking can be seen to remove only the entry of
  // day2.
  add_goal_done(state->goal_log, day1, "write");
  state->goal = "  write ";

  set_goal_done(*state, true, t0, day2);
  // Ticking again changes nothing: the list keeps one entry, goal_done_at stays t0, and one sound
  // and one Sync result from the two calls.
  set_goal_done(*state, true, t0 + 1s, day2);
  EXPECT_EQ(state->goal_log.days[day2], std::vector<std::string>{"write"}) << "added once, trimmed";
  EXPECT_TRUE(state->goal_done);
  EXPECT_EQ(state->goal_done_at, t0);
  EXPECT_EQ(sound_kinds(), std::vector{SoundKind::GoalAchieved});
  EXPECT_EQ(load_goals(), state->goal_log);
  EXPECT_EQ(state->request_queue.size(), 1u);
  EXPECT_TRUE(queue_contains(state->request_queue, request::Sync{}));

  set_goal_done(*state, false, t0 + 2s, day2);
  EXPECT_FALSE(state->goal_done || state->goal_done_at);
  // Uses count because days[day2] would itself insert an empty entry.
  EXPECT_EQ(state->goal_log.days.count(day2), 0u) << "only the newest entry goes";
  EXPECT_EQ(state->goal_log.days[day1], std::vector<std::string>{"write"});
  EXPECT_EQ(load_goals(), state->goal_log);
  // The call to sound_kinds() above already took the first sound, so an empty list means that
  // unticking is silent.
  EXPECT_TRUE(sound_kinds().empty());

  state->goal = " \t";
  set_goal_done(*state, true, t0 + 3s, day2);
  EXPECT_FALSE(state->goal_done) << "a blank goal cannot be ticked";
}

TEST_F(TimerTest, GoalTickQueuesASyncOnlyWhenGoalsAreSynced) {
  // The first case meets all three conditions, and each of the others drops exactly one of them.
  for (auto [signed_in, sync_goals, persist, queued] : {std::tuple{true, true, true, true},
                                                        {true, false, true, false},
                                                        {false, true, true, false},
                                                        {true, true, false, false}}) {
    config.account.token = signed_in ? "secret-token" : "";
    config.account.sync_goals = sync_goals;
    make_state();
    state->persist = persist;
    state->goal = "write";
    set_goal_done(*state, true, t0, day1);
    EXPECT_EQ(queue_contains(state->request_queue, request::Sync{}), queued)
        << signed_in << sync_goals << persist;
  }
}

TEST_F(TimerTest, RoundAcrossMidnight) {
  make_state();
  toggle_running(*state, t0, day1);
  // The local date turns at 10 minutes into the round.
  for (int s = 1; s <= 1500; ++s) timer_tick(*state, t0 + s * 1s, s <= 600 ? day1 : day2);
  // The tick at 600 s still carries day1, so the tenth minute belongs to it. Later minutes, and
  // the session, go to the day passed with the tick that completes them.
  EXPECT_EQ(minutes_on(day1), 10u);
  EXPECT_EQ(minutes_on(day2), 15u);
  EXPECT_EQ(sessions_on(day1), 0u);
  EXPECT_EQ(sessions_on(day2), 1u);
}

TEST_F(TimerTest, ShorterFocusSettingCapsTheCountedTime) {
  make_state();
  toggle_running(*state, t0, day1);
  tick_until(t0, t0 + 10min, 1s, day1);
  // Changed in the middle of the round, without apply_settings_change.
  state->config.focus_min = 5;
  timer_tick(*state, t0 + 10min + 1s, day1);
  // 601 s have passed, but the counted time is cut to the new length of 5 minutes. The ten minutes
  // already credited are not taken back.
  EXPECT_EQ(state->focus_elapsed, 5min);
  EXPECT_EQ(minutes_on(day1), 10u);
  EXPECT_TRUE(state->running) << "the running round keeps its deadline";
}

TEST_F(TimerTest, TickSoundsOncePerSecond) {
  struct Case {
    bool focus_switch, break_switch, in_break;
    std::vector<SoundKind> heard;
  };
  using enum SoundKind;
  const std::vector<Case> cases{
      {true, false, false, {FocusTick, FocusTick, FocusTick}},
      {false, true, false, {}},
      {false, true, true, {BreakTick, BreakTick, BreakTick}},
      {true, false, true, {}},
  };
  for (const Case& c : cases) {
    config.tick_sound_focus = c.focus_switch;
    config.tick_sound_break = c.break_switch;
    make_state();
    // The timer is paused here and a skip keeps it so; the toggle below then starts the break.
    if (c.in_break) skip_round(*state, t0);
    toggle_running(*state, t0, day1);
    // 30 ticks of 100 ms cover 3 s and must give three sounds, not thirty.
    tick_until(t0, t0 + 3s, 100ms, day1);
    EXPECT_EQ(sound_kinds(), c.heard) << c.focus_switch << c.break_switch << c.in_break;
  }
}

TEST_F(TimerTest, SkipKeepsRunningOrPaused) {
  make_state();
  state->goal = "write";
  toggle_running(*state, t0, day1);
  skip_round(*state, t0 + 10s);
  EXPECT_EQ(state->phase, Phase::ShortBreak);
  EXPECT_TRUE(state->running);
  EXPECT_FALSE(state->round_untouched);
  // The break gets its full length from the moment of the skip.
  EXPECT_EQ(state->deadline, t0 + 10s + 5min);
  EXPECT_EQ(state->goal, "");

  // Pauses the break, so that the next skip starts from a paused timer.
  toggle_running(*state, t0 + 20s, day1);
  state->goal = "next";
  skip_round(*state, t0 + 30s);
  EXPECT_EQ(state->phase, Phase::Focus);
  EXPECT_EQ(state->round, 2u);
  EXPECT_FALSE(state->running);
  EXPECT_TRUE(state->round_untouched);
  EXPECT_EQ(state->remaining, 25min);
  EXPECT_EQ(state->goal, "next") << "leaving a break keeps an unticked goal";
}

TEST_F(TimerTest, RestartAndResetSetUpTheRound) {
  make_state();
  // A round other than 1, so that restart keeping it and reset going back to 1 can be told apart.
  state->round = 3;
  state->goal = "write";
  skip_round(*state, t0);  // to the short break; the goal is cleared on the way
  state->goal = "write";
  toggle_running(*state, t0, day1);
  restart_round(*state);
  EXPECT_EQ(std::tuple(state->phase, state->round, state->goal),
            std::tuple(Phase::ShortBreak, 3u, std::string("write")));
  EXPECT_FALSE(state->running);
  EXPECT_EQ(state->remaining, 5min);

  toggle_running(*state, t0, day1);
  reset_timer(*state);
  EXPECT_EQ(std::tuple(state->phase, state->round, state->goal),
            std::tuple(Phase::Focus, 1u, std::string()));
  EXPECT_FALSE(state->running || state->deadline);
  EXPECT_EQ(state->remaining, 25min);
}

TEST_F(TimerTest, CreditQueuesSyncAndMakesTheBoardDue) {
  sign_in();
  // The order matters: the check that history.json does not exist holds only while no earlier pass
  // has saved it, so persist = false comes first.
  for (bool persist : {false, true}) {
    make_state();
    state->persist = persist;
    state->board.fetched_at = t0;
    toggle_running(*state, t0, day1);
    tick_until(t0, t0 + 59s, 1s, day1);
    EXPECT_TRUE(state->board.fetched_at.has_value());
    // Crosses 60 s and 120 s, so two minutes are credited and each asks for a Sync.
    tick_until(t0 + 59s, t0 + 2min, 1s, day1);
    EXPECT_FALSE(state->board.fetched_at.has_value()) << "due whatever persist is";
    EXPECT_EQ(minutes_on(day1), 2u);
    if (persist) {
      EXPECT_EQ(state->request_queue.size(), 1u) << "one Sync waits, the second is dropped";
      EXPECT_TRUE(queue_contains(state->request_queue, request::Sync{}));
    } else {
      EXPECT_TRUE(state->request_queue.empty());
      EXPECT_FALSE(home.exists("history.json"));
    }
  }
}

TEST_F(TimerTest, NothingIsSavedWithoutPersist) {
  make_state();
  state->persist = false;
  state->goal = "write";
  set_goal_done(*state, true, t0, day1);
  finish_round(t0);
  // The session still counts in memory; only the files are left out.
  EXPECT_EQ(sessions_on(day1), 1u);
  EXPECT_FALSE(home.exists("history.json"));
  EXPECT_FALSE(home.exists("goals.json"));
}

TEST_F(TimerTest, SettingsChange) {
  make_state();
  state->round = 4;
  state->config.rounds = 2;
  state->config.focus_min = 50;
  apply_settings_change(*state);
  // Round 4 no longer exists with 2 rounds, so it is lowered to the last one. With 0 rounds,
  // further down, it stops at 1.
  EXPECT_EQ(state->round, 2u);
  // The round has not been started, so it takes the new length.
  EXPECT_EQ(state->remaining, 50min);

  state->config.rounds = 0;
  toggle_running(*state, t0, day1);
  // Pausing after one minute leaves 49 of the 50, which the new setting of 10 must not replace.
  toggle_running(*state, t0 + 1min, day1);
  state->config.focus_min = 10;
  apply_settings_change(*state);
  EXPECT_EQ(state->round, 1u);
  EXPECT_EQ(state->remaining, 49min) << "a started round keeps its time";
}

}  // namespace
}  // namespace quill::test
