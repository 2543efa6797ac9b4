/*
 * Turns a sound kind into a fresh buffer of mono float samples, with no state kept between calls.
 * The chimes are mixed from fixed note tables, while the two ticks are one short decaying sine
 * that differs only in pitch.
 */
#include "core/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quill {
namespace {

constexpr float kRate = 44100.0f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

constexpr std::array<Note, 3> kFocusComplete{{{523.25f, 0.0f}, {659.25f, 0.16f}, {783.99f, 0.32f}}};
constexpr std::array<Note, 4> kBreakOver{
    {{880.0f, 0.0f}, {659.25f, 0.18f}, {880.0f, 0.55f}, {659.25f, 0.73f}}};
constexpr std::array<Note, 4> kGoalAchieved{
    {{783.99f, 0.05f}, {987.77f, 0.2f}, {1174.66f, 0.35f}, {1567.98f, 0.55f}}};

std::vector<float> render_tick(float angular_frequency) {
  std::vector<float> samples(kTickSamples);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    // By the last sample (t ≈ 0.035 s) the decay factor is exp(-7.7), about 0.0005, so the buffer
    // ends close to silence.
    samples[i] = 0.35f * std::exp(-220.0f * t) * std::sin(angular_frequency * t);
  }
  return samples;
}

}  // namespace

std::vector<float> render_notes(std::span<const Note> notes, float length_seconds) {
  const auto n = static_cast<std::size_t>(length_seconds * kRate);
  std::vector<float> samples(n, 0.0f);
  for (const Note& note : notes) {
    // A start must not be negative, since the cast to an unsigned index would be undefined. One
    // past the end gives i0 >= n and adds nothing.
    const auto i0 = static_cast<std::size_t>(note.start * kRate);
    const float f = note.frequency;
    for (std::size_t i = i0; i < n; ++i) {
      const float t = static_cast<float>(i - i0) / kRate;
      // The ramp over the first 4 ms, about 176 samples, keeps a note from setting in at full
      // strength.
      const float envelope = std::exp(-4.5f * t) * std::min(t / 0.004f, 1.0f) * 0.22f;
      const float tone = std::sin(kTwoPi * f * t) + 0.35f * std::sin(kTwoPi * (2.0f * f) * t) +
                         0.12f * std::sin(kTwoPi * (3.01f * f) * t);
      samples[i] += envelope * tone;
    }
  }
  return samples;
}

std::vector<float> sound_samples(SoundKind kind) {
  switch (kind) {
    case SoundKind::FocusComplete:
      return render_notes(kFocusComplete, 1.6f);
    case SoundKind::BreakOver:
      return render_notes(kBreakOver, 1.8f);
    case SoundKind::GoalAchieved:
      return render_notes(kGoalAchieved, 1.6f);
    case SoundKind::FocusTick:
      return render_tick(11938.053f);  // 2π × 1900 Hz
    case SoundKind::BreakTick:
      return render_tick(8168.141f);  // 2π × 1300 Hz
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace quill
