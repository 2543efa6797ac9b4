#pragma once
// Sounds: asked for with the state's mutex held, played on the sound thread, which owns the
// audio output and never touches the shared state.
#include <functional>
#include <memory>

#include "core/app_state.h"
#include "core/sound_channel.h"
#include "platform/audio_output.h"

namespace quill {

using AudioOpener = std::function<std::unique_ptr<platform::AudioSink>()>;

// Sends the sound with the current volume, unless there is no sender, the sound is muted or the
// volume is not above 0. Never blocks; a closed channel is ignored.
void play_sound(AppState& state, SoundKind kind);

// The sound thread's body: plays each command on a player of its own until no sender is left.
// The output is opened at the first sound; when it cannot be opened the sound is skipped and the
// next one tries again; when a player cannot be made the output is closed and reopened later.
void run_sound_thread(SoundReceiver receiver, const AudioOpener& open_output);

// Starts the sound thread on the default audio device (audio starts at its first sound, once the
// main thread allowed it with platform::allow_audio) and returns the sending end.
SoundSender spawn_sound_thread();
SoundSender spawn_sound_thread(AudioOpener open_output);

}  // namespace quill
