#pragma once
// Sound output on the system's default audio device: 44,100 Hz, one channel, 32-bit floats.
#include <memory>
#include <vector>

namespace quill::platform {

// An open output on which sounds play detached: each plays its buffer to the end at its own
// volume, mixed with whatever else is playing.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Starts a player for the buffer and lets it go. False when no player can be made (the
  // device is gone); the caller then closes the output.
  virtual bool play_detached(std::vector<float> samples, float volume) = 0;
};

// Lets SDL's audio system start, under this application name, when the first output is opened:
// audio (and, where no sound server answers, SDL's device watch, which wakes ten times a second)
// runs only once a sound is played. Call it on the main thread once the window's video system is
// up: starting a system reads the hints the window sets, and SDL's counts of started systems
// are not safe against the main thread starting another at the same time. Until it is called,
// every output fails to open (capture mode plays no sound).
void allow_audio(const char* app_name);

// The default device through SDL audio, opened and closed on any one thread; the first call once
// audio is allowed starts audio, and a start that fails (no driver) is tried again at the next
// call. Nothing when audio is not allowed or does not start, or there is no device or it cannot
// be opened.
std::unique_ptr<AudioSink> open_default_audio_output();

}  // namespace quill::platform
