/*
 * Checks the synthesized chimes and ticks, the way a sound travels from play_sound through the
 * channel to the sound thread, and the mixing of voices into output blocks. The sample tests
 * compare float buffers with the same formulas worked out in double. The thread tests queue their
 * commands first and then drop the last sender, so run_sound_thread can run on the test's own
 * thread and return once the queue is empty. ScriptedOutputs takes the place of the audio device
 * there and counts what was opened, played and closed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/sound.h"
#include "core/synth.h"
#include "engine_fixture.h"
#include "platform/audio_mixer.h"

namespace quill::test {
namespace {

// The synthesis in double precision, to check the float version against.
double chime_sample(const std::vector<std::pair<double, double>>& notes, std::size_t i) {
  double sum = 0;
  for (auto [f, start] : notes) {
    // Each note starts on a whole sample, and its time t counts from that sample: 0.16 s becomes
    // sample 7056.
    const auto i0 = static_cast<std::size_t>(std::lround(start * 44100));
    // Has to come before the subtraction, which is unsigned and would wrap to a huge value for a
    // note that has not started.
    if (i < i0) continue;
    const double t = static_cast<double>(i - i0) / 44100;
    const double two_pi = 2 * std::numbers::pi;
    // The attack factor rises from 0 to 1 over 0.004 s, or 176.4 samples. Sample 176 is therefore
    // the last one on the ramp and 177 the first at full level, which is why both are among the
    // tested indexes.
    sum += std::exp(-4.5 * t) * std::min(t / 0.004, 1.0) * 0.22 *
           (std::sin(two_pi * f * t) + 0.35 * std::sin(two_pi * 2 * f * t) +
            0.12 * std::sin(two_pi * 3.01 * f * t));
  }
  return sum;
}

TEST(Synth, SampleCountsAndSilentStarts) {
  struct Case {
    SoundKind kind;
    std::size_t samples;
    std::size_t silent;  // leading samples that are exactly 0
  };
  // The sizes are lengths at 44100 samples per second: 70560 is 1.6 s, 79380 is 1.8 s and 1543 is
  // just under 35 ms. One silent sample is the t = 0 of a note that starts at once, where the
  // sines are 0.
  const std::vector<Case> cases{
      {SoundKind::FocusComplete, 70560, 1},   {SoundKind::BreakOver, 79380, 1},
      {SoundKind::GoalAchieved, 70560, 2206},  // first note at 0.05 s: sample 2205 is its t = 0
      {SoundKind::FocusTick, 1543, 1},        {SoundKind::BreakTick, 1543, 1},
  };
  for (const Case& c : cases) {
    const std::vector<float> s = sound_samples(c.kind);
    ASSERT_EQ(s.size(), c.samples) << static_cast<int>(c.kind);
    for (std::size_t i = 0; i < c.silent; ++i) ASSERT_EQ(s[i], 0.0f) << i;
    // The sample right after the silence must sound, so a count in the table that is too small
    // fails as well.
    EXPECT_NE(s[c.silent], 0.0f) << static_cast<int>(c.kind);
  }
}

TEST(Synth, ChimeValues) {
  const std::vector<std::pair<double, double>> focus{{523.25, 0.0}, {659.25, 0.16}, {783.99, 0.32}};
  const std::vector<std::pair<double, double>> goal{
      {783.99, 0.05}, {987.77, 0.2}, {1174.66, 0.35}, {1567.98, 0.55}};
  const std::vector<float> f = sound_samples(SoundKind::FocusComplete);
  const std::vector<float> g = sound_samples(SoundKind::GoalAchieved);
  // Inside the 4 ms attack, after it, where notes overlap, and near the end.
  for (std::size_t i : {1u, 100u, 176u, 177u, 5000u, 7100u, 20000u, 70559u}) {
    EXPECT_NEAR(f[i], chime_sample(focus, i), 2e-4) << i;
    // The first four indexes lie before this chime's first note at sample 2205, so they expect
    // silence. At 7100 the focus chime is 44 samples into its second note, while this one still
    // has a single note sounding.
    EXPECT_NEAR(g[i], chime_sample(goal, i), 2e-4) << i;
  }
}

TEST(Synth, TickValues) {
  const std::vector<float> focus = sound_samples(SoundKind::FocusTick);
  const std::vector<float> brk = sound_samples(SoundKind::BreakTick);
  // 1542 is the last index of the 1543 samples. Ticks have no attack ramp, so the plain decaying
  // sine is the whole formula.
  for (std::size_t i : {1u, 10u, 500u, 1542u}) {
    const double t = static_cast<double>(i) / 44100;
    EXPECT_NEAR(focus[i], 0.35 * std::exp(-220 * t) * std::sin(2 * std::numbers::pi * 1900 * t),
                1e-5);
    EXPECT_NEAR(brk[i], 0.35 * std::exp(-220 * t) * std::sin(2 * std::numbers::pi * 1300 * t),
                1e-5);
  }
}

TEST(Synth, RenderNotes) {
  // A note at 2 s in a buffer of 1 s adds nothing, and the buffer does not grow to make room for
  // it.
  const Note late[] = {{440.0f, 2.0f}};
  EXPECT_EQ(render_notes(late, 1.0f), std::vector<float>(44100, 0.0f)) << "starts after the end";
  const Note one[] = {{440.0f, 0.0f}};
  const Note twice[] = {{440.0f, 0.0f}, {440.0f, 0.0f}};
  const auto a = render_notes(one, 0.5f);
  const auto b = render_notes(twice, 0.5f);
  ASSERT_EQ(a.size(), 22050u);
  // Doubling a float is exact, so the sums are compared without a tolerance.
  for (std::size_t i = 0; i < a.size(); i += 997)
    EXPECT_EQ(b[i], a[i] + a[i]) << "summed, no scaling";
}

class PlaySoundTest : public EngineTest {};

TEST_F(PlaySoundTest, VolumeAndMute) {
  struct Case {
    float volume;
    bool muted;
    bool sent;
  };
  // NaN needs its own case: every ordered comparison with it is false, so a test like volume <= 0
  // would let it through.
  const std::vector<Case> cases{
      {0.35f, false, true},
      {1.0f, false, true},
      {0.0f, false, false},
      {-0.5f, false, false},
      {std::numeric_limits<float>::quiet_NaN(), false, false},
      {0.35f, true, false},
  };
  for (const Case& c : cases) {
    config.volume = c.volume;
    config.muted = c.muted;
    make_state();
    play_sound(*state, SoundKind::BreakOver);
    const auto heard = sounds();
    if (c.sent) {
      EXPECT_EQ(heard, (std::vector{SoundCommand{SoundKind::BreakOver, c.volume}}));
    } else {
      EXPECT_TRUE(heard.empty()) << c.volume << c.muted;
    }
  }
  make_state();
  state->sound_sender.reset();  // capture mode drops it
  play_sound(*state, SoundKind::FocusTick);
  EXPECT_TRUE(sounds().empty());
}

TEST(SoundChannel, ClosesWhenTheLastSenderIsGone) {
  auto [sender, receiver] = make_sound_channel();
  {
    // Destroying the copy must not close the channel while the first sender still exists.
    SoundSender copy = sender;
    copy.send({SoundKind::FocusTick, 0.5f});
  }
  EXPECT_TRUE(receiver.try_receive().has_value());
  sender.send({SoundKind::BreakTick, 0.25f});
  { SoundSender gone = std::move(sender); }
  EXPECT_EQ(receiver.receive(), (SoundCommand{SoundKind::BreakTick, 0.25f})) << "queued first";
  EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(SoundChannel, SendingToAnEndedThreadIsIgnored) {
  auto channel = std::make_optional(make_sound_channel());
  SoundSender sender = channel->first;
  // Destroys the receiver together with the first sender; only the copy taken above is left to
  // send with.
  channel.reset();
  EXPECT_FALSE(sender.send({SoundKind::FocusTick, 0.5f}));
}

// An output whose opening and playing the test scripts.
struct ScriptedOutputs {
  std::vector<bool> opens;  // outcome of each open, in order (later opens succeed)
  std::vector<bool> plays;  // outcome of each play, in order (later plays succeed)
  int opened = 0, closed = 0, play_calls = 0;
  std::vector<std::pair<std::size_t, float>> played;  // buffer size and volume

  // The opener and its sinks point back to this object, so it has to outlive them.
  AudioOpener opener() {
    return [this]() -> std::unique_ptr<platform::AudioSink> {
      // Counts attempts, refused ones included, while closed counts only sinks that existed.
      const std::size_t n = static_cast<std::size_t>(opened++);
      if (n < opens.size() && !opens[n]) return nullptr;
      return std::make_unique<Sink>(*this);
    };
  }
  struct Sink : platform::AudioSink {
    explicit Sink(ScriptedOutputs& o) : o(o) {}
    ~Sink() override { ++o.closed; }
    bool play_detached(std::vector<float> samples, float volume) override {
      const auto n = static_cast<std::size_t>(o.play_calls++);
      if (n < o.plays.size() && !o.plays[n]) return false;
      o.played.emplace_back(samples.size(), volume);
      return true;
    }
    ScriptedOutputs& o;
  };
};

TEST(SoundThread, NoDeviceSkipsAndRetriesAtTheNextSound) {
  ScriptedOutputs outputs;
  outputs.opens = {false, true};
  auto [sender, receiver] = make_sound_channel();
  sender.send({SoundKind::FocusComplete, 0.5f});  // no device: skipped
  sender.send({SoundKind::FocusTick, 0.35f});     // opens the output
  sender.send({SoundKind::BreakTick, 0.2f});      // the output stays open
  { SoundSender last = std::move(sender); }
  run_sound_thread(std::move(receiver), outputs.opener());
  // Three sounds need two attempts: the first is refused, the second succeeds and serves both
  // ticks.
  EXPECT_EQ(outputs.opened, 2);
  EXPECT_EQ(outputs.played,
            (std::vector<std::pair<std::size_t, float>>{{1543, 0.35f}, {1543, 0.2f}}));
  EXPECT_EQ(outputs.closed, 1) << "closed when the last sender is gone";
}

TEST(SoundThread, PlayerFailureClosesTheOutput) {
  ScriptedOutputs outputs;
  outputs.plays = {true, false};
  auto [sender, receiver] = make_sound_channel();
  sender.send({SoundKind::FocusTick, 1.0f});
  sender.send({SoundKind::FocusTick, 1.0f});  // no player: dropped, output closed
  sender.send({SoundKind::BreakOver, 1.0f});  // reopened
  { SoundSender last = std::move(sender); }
  run_sound_thread(std::move(receiver), outputs.opener());
  EXPECT_EQ(outputs.opened, 2);
  // Closed once after the refused play and once more when the thread ends.
  EXPECT_EQ(outputs.closed, 2);
  EXPECT_EQ(outputs.played,
            (std::vector<std::pair<std::size_t, float>>{{1543, 1.0f}, {79380, 1.0f}}));
}

TEST(Mixer, OverlappingChimesBothPlayInFull) {
  const std::vector<float> chime = sound_samples(SoundKind::FocusComplete);
  constexpr std::size_t kBlock = 1024;
  constexpr std::size_t kSecondAt = 22 * kBlock;  // about 0.5 s later, at a block boundary
  std::vector<platform::MixVoice> voices;
  // Filled with -1 so that a sample the mixer leaves unwritten shows up. The three extra blocks
  // check the silence after both chimes. The size is 96160 samples, so the last block has only
  // 928.
  std::vector<float> out(kSecondAt + chime.size() + 3 * kBlock, -1.0f);
  voices.push_back({chime, 0.7f, 0});
  for (std::size_t at = 0; at < out.size(); at += kBlock) {
    if (at == kSecondAt) voices.push_back({chime, 0.35f, 0});
    platform::mix_voices(voices, out.data() + at, std::min(kBlock, out.size() - at));
  }
  EXPECT_TRUE(voices.empty()) << "finished voices are gone";
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Adds the voices in the order they were pushed, with float arithmetic, so that the result can
    // be compared exactly.
    float expected = 0.0f;
    if (i < chime.size()) expected += chime[i] * 0.7f;
    if (i >= kSecondAt && i - kSecondAt < chime.size()) expected += chime[i - kSecondAt] * 0.35f;
    ASSERT_EQ(out[i], expected) << i;
  }
}

TEST(Mixer, SilenceWithoutVoices) {
  std::vector<platform::MixVoice> voices;
  // Starts at 1 to show that mixing overwrites old content instead of adding to it.
  std::vector<float> out(64, 1.0f);
  platform::mix_voices(voices, out.data(), out.size());
  EXPECT_EQ(out, std::vector<float>(64, 0.0f));
}

}  // namespace
}  // namespace quill::test
