#pragma once
// The focus / break cycle. Every operation runs with the state's mutex held and takes the
// monotonic time (and, where it writes the history or the goal log, the local date) from its
// caller.
#include <string>

#include "core/app_state.h"
#include "records/day_key.h"

namespace quill {

// max(minutes of the phase, 1) minutes.
Duration round_length(const Config& config, Phase phase);

// A fresh round of the phase: full time left, paused, nothing counted.
void set_up_round(AppState& state, Phase phase);
// The goal becomes empty and unticked.
void clear_goal(AppState& state);

// Start when paused, pause when running.
void toggle_running(AppState& state, Instant now, Day today = local_today());
// Counts focus time up to now and adds each newly completed minute to today's history; true
// when a minute was added.
bool credit_focus_time(AppState& state, Instant now, Day today = local_today());
// Goes to the next phase with a fresh round, running at once when auto_start is on.
void advance_phase(AppState& state, bool auto_start, Instant now);
// Moves a running round on: credits, ends the round when its time is up, ticks. True when it
// changed what the screens show (a credited minute, the next phase); time passing alone is not.
bool timer_tick(AppState& state, Instant now, Day today = local_today());
// Ticks the goal off (into today's goal log) or takes the tick back.
void set_goal_done(AppState& state, bool done, Instant now, Day today = local_today());

// The timer screen's and the tray's buttons. None of them credits focus time first: the part of
// a minute not yet credited is dropped.
void skip_round(AppState& state, Instant now);
void restart_round(AppState& state);
void reset_timer(AppState& state);
// After any change of the settings: the round stays within the rounds setting, and a round that
// was never started takes the new length.
void apply_settings_change(AppState& state);

struct NotificationText {
  std::string title;
  std::string body;
  friend bool operator==(const NotificationText&, const NotificationText&) = default;
};
NotificationText focus_end_notification(const Config& config, Phase next_phase);
NotificationText break_end_notification(std::uint32_t round, std::uint32_t rounds);

}  // namespace quill
