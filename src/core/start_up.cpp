/*
 * Loads the saved records and builds the shared state around them and the sound thread's sender.
 */
#include "core/start_up.h"

#include <csignal>

#include "core/sound.h"

namespace quill {

void ignore_broken_pipe() {
  std::signal(SIGPIPE, SIG_IGN);
}

SharedState start_up() {
  ignore_broken_pipe();
  Config config = load_config();
  History history = load_history();
  SoundSender sounds = spawn_sound_thread();
  AppState state = new_app_state(std::move(config), std::move(history), std::move(sounds));
  // Filled in before the state is shared, so no lock is needed.
  state.goal_log = load_goals();
  return SharedState(std::move(state));
}

}  // namespace quill
