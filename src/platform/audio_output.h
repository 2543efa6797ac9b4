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

// The default device through SDL audio. Nothing when there is no device or it cannot be opened.
std::unique_ptr<AudioSink> open_default_audio_output();

}  // namespace quill::platform
