#pragma once
// The five sounds, computed in 32-bit floats: 44,100 mono samples per second.
#include <span>
#include <vector>

#include "core/sound_channel.h"

namespace quill {

inline constexpr int kSampleRate = 44100;
inline constexpr std::size_t kTickSamples = 1543;  // about 35 ms

struct Note {
  float frequency;  // Hz
  float start;      // seconds from the beginning of the sound
};

// Every note rings on to the end of the buffer; the notes are summed without scaling.
std::vector<float> render_notes(std::span<const Note> notes, float length_seconds);
std::vector<float> sound_samples(SoundKind kind);

}  // namespace quill
