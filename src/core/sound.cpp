/*
 * Passes sounds from the shared state through a channel to a thread that opens the audio output
 * when needed.
 */
#include "core/sound.h"

#include "core/spawn.h"
#include "core/synth.h"

namespace quill {

void play_sound(AppState& state, SoundKind kind) {
  if (!state.sound_sender || state.config.muted) return;
  const float volume = state.config.volume;
  if (!(volume > 0.0f)) return;  // NaN included
  state.sound_sender->send(SoundCommand{kind, volume});
}

void run_sound_thread(SoundReceiver receiver, const AudioOpener& open_output) {
  std::unique_ptr<platform::AudioSink> output;
  while (const auto command = receiver.receive()) {
    if (!output) output = open_output();
    if (!output) continue;
    // The failed command is not replayed; dropping the output makes the next command open a new
    // one.
    if (!output->play_detached(sound_samples(command->kind), command->volume)) output.reset();
  }
}

SoundSender spawn_sound_thread(AudioOpener open_output) {
  auto [sender, receiver] = make_sound_channel();
  // The receiver cannot be copied, so a shared_ptr holds it to keep the lambda copyable.
  spawn_detached(
      [receiver = std::make_shared<SoundReceiver>(std::move(receiver)),
       open = std::move(open_output)]() mutable { run_sound_thread(std::move(*receiver), open); });
  return std::move(sender);
}

SoundSender spawn_sound_thread() {
  return spawn_sound_thread(&platform::open_default_audio_output);
}

}  // namespace quill
