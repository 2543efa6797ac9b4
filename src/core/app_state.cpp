/*
 * Assembles a run's starting state from its settings, history and optional sound sender.
 */
#include "core/app_state.h"

#include "core/timer.h"

namespace quill {

AppState new_app_state(Config config, History history, std::optional<SoundSender> sound_sender) {
  AppState state;
  state.notifications_allowed = sound_sender.has_value();
  state.persist = sound_sender.has_value();
  state.sound_sender = std::move(sound_sender);
  state.config = std::move(config);
  state.history = std::move(history);
  state.round = 1;
  // Takes the whole state, so the settings and round number are filled in first.
  set_up_round(state, Phase::Focus);
  return state;
}

}  // namespace quill
