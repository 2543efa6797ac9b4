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

// Starts SDL's audio system for the rest of the process, under this application name. Call it
// on the main thread before any other thread starts: SDL's counts of started systems are not
// thread-safe, and the window's video system shares them. Opens no device. False when no audio
// driver starts: every output then fails to open. Does nothing when audio is already started.
bool init_audio(const char* app_name);

// The default device through SDL audio, opened and closed on any one thread once audio is
// started. Nothing when audio was not started, there is no device or it cannot be opened.
std::unique_ptr<AudioSink> open_default_audio_output();

}  // namespace quill::platform
