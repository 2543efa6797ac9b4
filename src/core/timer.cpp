/*
 * Drives the cycle of focus rounds and breaks, whose whole state lives in AppState. While a round
 * runs, the deadline decides the time left and `remaining` is stale; while it is paused,
 * `remaining` holds the time left and there is no deadline. A tick first credits focus time to the
 * history, then either ends the round or sounds the new second. Each new round is reset to paused
 * before it may be started. History and goals are saved and synced only when `persist` is on.
 */
#include "core/timer.h"

#include <algorithm>
#include <limits>

#include "core/notify.h"
#include "core/request_queue.h"
#include "core/sound.h"
#include "protocol/session.h"
#include "records/text.h"

namespace quill {
namespace {

std::uint32_t phase_minutes(const Config& config, Phase phase) {
  switch (phase) {
    case Phase::Focus:
      return config.focus_min;
    case Phase::ShortBreak:
      return config.short_break_min;
    case Phase::LongBreak:
      return config.long_break_min;
  }
  return config.focus_min;
}

std::uint32_t add_u32_saturating(std::uint32_t a, std::uint64_t b) {
  // The sum is taken in 64 bits, so a full counter stays at its maximum instead of wrapping to 0.
  // The callers add 1 or a difference of two 32-bit counts, so the sum itself cannot overflow.
  const std::uint64_t sum = a + b;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

void start_at(AppState& state, Instant now) {
  state.deadline = add_saturating(now, state.remaining);
  state.running = true;
  state.round_untouched = false;
  // Seeded with the second at the start, so that timer_tick sounds nothing until the whole seconds
  // left differ from it.
  state.last_tick_second = whole_seconds(state.remaining);
  state.credited_at = now;
}

// After a change of the history: saved, synced and shown on the board.
void history_changed(AppState& state) {
  if (state.persist) {
    save_history(state.history);
    queue_sync(state);
  }
  // The worker treats a board without a stamp as due, so a visible one is fetched again without
  // waiting for its age.
  state.board.fetched_at.reset();
}

}  // namespace

Duration round_length(const Config& config, Phase phase) {
  // A setting of 0 minutes gives 60 seconds. Widening before the multiplication matters because
  // the largest 32-bit minute count times 60 does not fit in 32 bits.
  const std::uint64_t seconds =
      std::uint64_t{std::max<std::uint32_t>(phase_minutes(config, phase), 1)} * 60;
  // Rounds longer than the clock can count (some 290 years) last as long as it can.
  constexpr std::uint64_t kMaxSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count();
  // The cap is applied in seconds, before the conversion to the finer Duration could overflow.
  return std::chrono::seconds(std::min(seconds, kMaxSeconds));
}

// Leaves the round number and the goal alone; callers that want those changed do it themselves.
void set_up_round(AppState& state, Phase phase) {
  state.phase = phase;
  state.remaining = round_length(state.config, phase);
  state.running = false;
  state.deadline.reset();
  state.round_untouched = true;
  state.focus_elapsed = Duration::zero();
  state.credited_minutes = 0;
  state.credited_at.reset();
}

void clear_goal(AppState& state) {
  state.goal.clear();
  state.goal_done = false;
  state.goal_done_at.reset();
}

void toggle_running(AppState& state, Instant now, Day today) {
  if (!state.running) {
    start_at(state, now);
    return;
  }
  // Must come before `credited_at` is cleared, or the time since the last tick would be lost.
  // `focus_elapsed` survives the pause, so 40 s before it and 20 s after it still make one minute.
  credit_focus_time(state, now, today);
  state.remaining = state.deadline ? elapsed_between(now, *state.deadline) : Duration::zero();
  state.running = false;
  state.deadline.reset();
  // Without a stamp the next credit cannot count the pause as focus time.
  state.credited_at.reset();
}

bool credit_focus_time(AppState& state, Instant now, Day today) {
  if (state.phase != Phase::Focus) return false;
  if (state.credited_at) {
    state.focus_elapsed =
        add_saturating(state.focus_elapsed, elapsed_between(*state.credited_at, now));
    // A tick that comes long after the deadline cannot credit more than the round's length.
    state.focus_elapsed = std::min(state.focus_elapsed, round_length(state.config, Phase::Focus));
  }
  state.credited_at = now;
  const auto whole = static_cast<std::uint32_t>(whole_seconds(state.focus_elapsed) / 60);
  // With 150 s elapsed and 1 minute credited, `whole` is 2 and one minute is added. The test is <=
  // because a shorter focus setting can pull the capped time below what was already credited.
  if (whole <= state.credited_minutes) return false;
  DayStat& stat = day_stat_mut(state.history, today, state.config.device_id);
  stat.minutes = add_u32_saturating(stat.minutes, whole - state.credited_minutes);
  state.credited_minutes = whole;
  history_changed(state);
  return true;
}

void advance_phase(AppState& state, bool auto_start, Instant now) {
  Phase next = Phase::Focus;
  switch (state.phase) {
    case Phase::Focus:
      // With 4 rounds, rounds 1 to 3 lead to a short break and round 4 to the long one. The number
      // moves on when the break ends, so during a short break it still names the round just
      // finished.
      next = state.round < state.config.rounds ? Phase::ShortBreak : Phase::LongBreak;
      break;
    case Phase::ShortBreak:
      state.round = add_u32_saturating(state.round, 1);
      break;
    case Phase::LongBreak:
      state.round = 1;
      break;
  }
  // A ticked goal lasts through the break and goes when the break ends; an unticked one carries
  // over to the next focus round. This has to run before set_up_round replaces the phase it tests.
  if (state.phase != Phase::Focus && state.goal_done) clear_goal(state);
  set_up_round(state, next);
  if (auto_start) start_at(state, now);
}

bool timer_tick(AppState& state, Instant now, Day today) {
  if (!state.running) return false;
  // Credits before the end of the round is handled, because set_up_round zeroes the counters and
  // the last minute would be lost.
  const bool credited = credit_focus_time(state, now, today);
  const Duration left = state.deadline ? elapsed_between(now, *state.deadline) : Duration::zero();
  // One call ends at most one round, and an auto-started successor counts from `now`, not from the
  // missed deadline.
  if (left == Duration::zero()) {
    if (state.phase == Phase::Focus) {
      DayStat& stat = day_stat_mut(state.history, today, state.config.device_id);
      stat.sessions = add_u32_saturating(stat.sessions, 1);
      history_changed(state);
      play_sound(state, SoundKind::FocusComplete);
      if (is_blank(state.goal)) clear_goal(state);
      advance_phase(state, state.config.auto_start_break, now);
      if (state.config.notify_focus_end) {
        // advance_phase has already run, so `state.phase` is the break about to begin; in the
        // other branch `state.round` is likewise the coming round.
        const NotificationText text = focus_end_notification(state.config, state.phase);
        post_notification(state, text.title, text.body);
      }
    } else {
      play_sound(state, SoundKind::BreakOver);
      advance_phase(state, state.config.auto_start_focus, now);
      if (state.config.notify_break_end) {
        const NotificationText text = break_end_notification(state.round, state.config.rounds);
        post_notification(state, text.title, text.body);
      }
    }
    return true;
  }
  const std::uint64_t second = whole_seconds(left);
  // Several calls within one second sound once, and a late call that skips seconds also sounds
  // once.
  if (second == state.last_tick_second) return credited;
  state.last_tick_second = second;
  if (state.phase == Phase::Focus) {
    if (state.config.tick_sound_focus) play_sound(state, SoundKind::FocusTick);
  } else if (state.config.tick_sound_break) {
    play_sound(state, SoundKind::BreakTick);
  }
  return credited;
}

void set_goal_done(AppState& state, bool done, Instant now, Day today) {
  const std::string_view goal = trim_white_space(state.goal);
  // A blank goal cannot be ticked, and repeating the current state neither logs the goal twice nor
  // plays the sound again.
  if (goal.empty() || done == state.goal_done) return;
  if (done) {
    add_goal_done(state.goal_log, today, std::string(goal));
    state.goal_done = true;
    state.goal_done_at = now;
    play_sound(state, SoundKind::GoalAchieved);
  } else {
    remove_goal_done(state.goal_log, std::string(goal));
    state.goal_done = false;
    state.goal_done_at.reset();
  }
  if (state.persist) {
    save_goals(state.goal_log);
    if (state.config.account.sync_goals) queue_sync(state);
  }
}

void skip_round(AppState& state, Instant now) {
  // Skipping focus drops the goal even when it is unticked, and adds no session to the history.
  if (state.phase == Phase::Focus) clear_goal(state);
  // Passing `running` keeps a running timer running and a paused one paused, whatever the
  // auto-start settings say.
  advance_phase(state, state.running, now);
}

void restart_round(AppState& state) {
  set_up_round(state, state.phase);
}

void reset_timer(AppState& state) {
  state.round = 1;
  clear_goal(state);
  set_up_round(state, Phase::Focus);
}

void apply_settings_change(AppState& state) {
  // Lowering the setting from 4 to 2 during round 3 makes it round 2; the inner max keeps a
  // setting of 0 from giving round 0.
  state.round = std::min(state.round, std::max<std::uint32_t>(state.config.rounds, 1));
  if (state.round_untouched) state.remaining = round_length(state.config, state.phase);
}

NotificationText focus_end_notification(const Config& config, Phase next_phase) {
  const bool long_break = next_phase == Phase::LongBreak;
  const std::uint32_t minutes = long_break ? config.long_break_min : config.short_break_min;
  return {"Focus round complete", "Time for a " + std::string(long_break ? "long" : "short") +
                                      " break (" + std::to_string(minutes) + " min)."};
}

NotificationText break_end_notification(std::uint32_t round, std::uint32_t rounds) {
  return {"Break is over",
          "Ready for focus round " + std::to_string(round) + " of " + std::to_string(rounds) + "."};
}

}  // namespace quill
