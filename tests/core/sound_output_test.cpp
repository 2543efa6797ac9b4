#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/sound.h"
#include "core/synth.h"
#include "platform/audio_output.h"
#include "support/temp_home.h"

namespace quill::test {
namespace {

using namespace std::chrono_literals;

// Sets SDL's audio driver variables for one test.
class AudioDriver {
 public:
  AudioDriver(const char* driver, const std::filesystem::path& file = {}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (!file.empty()) setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  ~AudioDriver() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
};

std::vector<float> read_floats(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / sizeof(float));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

TEST(AudioOutput, NoDeviceMeansNoOutput) {
  AudioDriver driver("quill-no-such-driver");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::open_default_audio_output(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(AudioOutput, SoundThreadPlaysOnTheDefaultDevice) {
  TempHome home;
  const auto file = home.home() / "audio.raw";
  AudioDriver driver("disk", file);
  // The sound thread lives to the end of the process, as in a normal run (SDL never frees the
  // per-thread data of threads it did not start).
  static SoundSender* const sender = new SoundSender(spawn_sound_thread());
  ASSERT_TRUE(sender->send({SoundKind::FocusTick, 0.5f}));

  const std::vector<float> tick = sound_samples(SoundKind::FocusTick);
  std::vector<float> written;
  std::size_t first = 0;  // the tick's first (zero) sample
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    written = read_floats(file);
    const auto nonzero =
        std::find_if(written.begin(), written.end(), [](float v) { return v != 0; });
    if (nonzero != written.end()) {
      first = static_cast<std::size_t>(nonzero - written.begin()) - 1;
      if (written.size() >= first + tick.size() + 64) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "nothing played";
    std::this_thread::sleep_for(20ms);  // the disk driver writes in real time
  }
  for (std::size_t i = 0; i < tick.size(); ++i) ASSERT_EQ(written[first + i], tick[i] * 0.5f) << i;
  for (std::size_t i = first + tick.size(); i < written.size(); ++i) ASSERT_EQ(written[i], 0.0f);
}

// An output that tells the test what it played and when it was closed.
struct Observed {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<float> volumes;
  bool closed = false;
};

struct ObservedSink : platform::AudioSink {
  explicit ObservedSink(std::shared_ptr<Observed> o) : o(std::move(o)) {}
  ~ObservedSink() override {
    {
      std::lock_guard lock(o->mutex);
      o->closed = true;
    }
    o->changed.notify_all();
  }
  bool play_detached(std::vector<float>, float volume) override {
    {
      std::lock_guard lock(o->mutex);
      o->volumes.push_back(volume);
    }
    o->changed.notify_all();
    return true;
  }
  std::shared_ptr<Observed> o;
};

TEST(SoundThread, PlaysEachCommandAndEndsWithTheLastSender) {
  auto observed = std::make_shared<Observed>();
  std::optional<SoundSender> sender =
      spawn_sound_thread([observed] { return std::make_unique<ObservedSink>(observed); });
  for (float v : {0.1f, 0.2f, 0.3f}) sender->send({SoundKind::BreakTick, v});
  sender.reset();
  std::unique_lock lock(observed->mutex);
  ASSERT_TRUE(observed->changed.wait_for(lock, 10s, [&] { return observed->closed; }));
  EXPECT_EQ(observed->volumes, (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

}  // namespace
}  // namespace quill::test
