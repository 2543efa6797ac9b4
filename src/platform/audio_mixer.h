#pragma once
// The mixer behind the audio output: every voice plays its buffer once, to the end, at its own
// volume; voices that overlap are summed.
#include <cstddef>
#include <vector>

namespace quill::platform {

struct MixVoice {
  std::vector<float> samples;
  float volume = 1.0f;
  std::size_t position = 0;  // next sample to play
};

// Fills `out` with the sum of every voice's next samples times its volume (silence where no
// voice plays), moves the voices on and removes those that have played to their end.
void mix_voices(std::vector<MixVoice>& voices, float* out, std::size_t frames);

}  // namespace quill::platform
