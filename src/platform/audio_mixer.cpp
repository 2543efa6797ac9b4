/*
 * Adds up the playing voices, each at its own volume, into one buffer, and drops those that have
 * run out.
 */
#include "platform/audio_mixer.h"

#include <algorithm>

namespace quill::platform {

void mix_voices(std::vector<MixVoice>& voices, float* out, std::size_t frames) {
  std::fill(out, out + frames, 0.0f);
  for (MixVoice& voice : voices) {
    // Position must not exceed the sample count, or this unsigned subtraction would wrap.
    const std::size_t count = std::min(frames, voice.samples.size() - voice.position);
    const float* in = voice.samples.data() + voice.position;
    for (std::size_t i = 0; i < count; ++i) out[i] += in[i] * voice.volume;
    voice.position += count;
  }
  std::erase_if(voices, [](const MixVoice& v) { return v.position >= v.samples.size(); });
}

}  // namespace quill::platform
