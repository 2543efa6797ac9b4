#include <SDL.h>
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

#include "core/notify.h"
#include "core/sound.h"
#include "core/synth.h"
#include "platform/audio_output.h"
#include "support/command_output.h"
#include "support/temp_home.h"

namespace quill::test {
namespace {

using namespace std::chrono_literals;

// Sets SDL's audio driver variables for one test.
class AudioDriver {
 public:
  AudioDriver(const char* driver, const std::filesystem::path& file = {}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (!file.empty()) write_to(file);
  }
  ~AudioDriver() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  // The disk driver's file, read when a device is opened.
  void write_to(const std::filesystem::path& file) { setenv("SDL_DISKAUDIOFILE", file.c_str(), 1); }
};

// Lets audio start as the program does, on the test's main thread before the sound threads that
// use it; the driver chosen at the first output (the disk driver of `AudioDriver`) stays for the
// whole process.
void allow_audio() {
  platform::allow_audio(kAppName);
}

std::vector<float> read_floats(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / sizeof(float));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// Audio starts at the first output opened once the program allowed it, not before; a start that
// fails (no such driver) is given up quickly and tried again at the next output.
TEST(AudioOutput, StartsAtTheFirstOutputOnceAllowed) {
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "an earlier test of this run started audio";
  TempHome home;
  {
    AudioDriver driver("disk", home.home() / "audio.raw");
    EXPECT_EQ(platform::open_default_audio_output(), nullptr) << "audio is not allowed yet";
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  {
    AudioDriver driver("quill-no-such-driver");
    allow_audio();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::open_default_audio_output(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  AudioDriver driver("disk", home.home() / "audio.raw");
  EXPECT_NE(platform::open_default_audio_output(), nullptr);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(AudioOutput, SoundThreadPlaysOnTheDefaultDevice) {
  TempHome home;
  const auto file = home.home() / "audio.raw";
  AudioDriver driver("disk", file);
  allow_audio();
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

// What a sound thread did with the real default output.
struct DeviceLog {
  std::mutex mutex;
  std::condition_variable changed;
  int failed_opens = 0, played = 0, refused = 0, closed = 0;

  void count(int DeviceLog::*counter) {
    {
      std::lock_guard lock(mutex);
      ++(this->*counter);
    }
    changed.notify_all();
  }
  // Commands the sound thread is done with: skipped for want of a device, played or refused.
  int handled() const { return failed_opens + played + refused; }
  // Whether `done` holds within the limit (0: now).
  template <class Done>
  bool wait(Done done, std::chrono::seconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return done(*this); });
  }
};

struct LoggedOutput : platform::AudioSink {
  LoggedOutput(std::unique_ptr<platform::AudioSink> real, std::shared_ptr<DeviceLog> log)
      : real(std::move(real)), log(std::move(log)) {}
  ~LoggedOutput() override {
    real.reset();
    log->count(&DeviceLog::closed);
  }
  bool play_detached(std::vector<float> samples, float volume) override {
    const bool ok = real->play_detached(std::move(samples), volume);
    log->count(ok ? &DeviceLog::played : &DeviceLog::refused);
    return ok;
  }
  std::unique_ptr<platform::AudioSink> real;
  std::shared_ptr<DeviceLog> log;
};

// No device makes the sound thread skip the sound and try again at the next; a device lost
// while open is closed on the sound thread and opened anew at the next sound. Audio stays
// started throughout: only the device comes and goes.
TEST(AudioOutput, SoundThreadSkipsWithoutADeviceAndReopensALostOne) {
  TempHome home;
  AudioDriver driver("disk", home.home() / "no-such-folder" / "audio.raw");
  allow_audio();
  auto log = std::make_shared<DeviceLog>();
  static SoundSender* const sender = new SoundSender(spawn_sound_thread([log] {
    auto real = platform::open_default_audio_output();
    if (!real) {
      log->count(&DeviceLog::failed_opens);
      return std::unique_ptr<platform::AudioSink>();
    }
    return std::unique_ptr<platform::AudioSink>(
        std::make_unique<LoggedOutput>(std::move(real), log));
  }));
  const SoundCommand tick{SoundKind::BreakTick, 1.0f};

  ASSERT_TRUE(sender->send(tick));
  ASSERT_TRUE(log->wait([](const DeviceLog& l) { return l.failed_opens == 1; }));

  // A device whose every write fails: SDL soon reports it lost, and the sound thread closes it
  // when its next sound is refused.
  driver.write_to("/dev/full");
  int sent = 1;
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    ASSERT_TRUE(sender->send(tick));
    ++sent;
    ASSERT_TRUE(log->wait(
        [&](const DeviceLog& l) { return l.handled() == sent && l.closed == l.refused; }));
    if (log->wait([](const DeviceLog& l) { return l.closed > 0; }, 0s)) break;
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the lost device was never noticed";
    std::this_thread::sleep_for(10ms);  // SDL's device thread writes in real time
  }
  EXPECT_TRUE(log->wait([](const DeviceLog& l) { return l.failed_opens == 1 && l.refused == 1; }));
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closing the device stopped audio";

  const auto file = home.home() / "audio.raw";
  driver.write_to(file);
  ASSERT_TRUE(sender->send(tick));
  ++sent;
  ASSERT_TRUE(log->wait([&](const DeviceLog& l) { return l.handled() == sent; }));
  EXPECT_TRUE(log->wait([](const DeviceLog& l) { return l.failed_opens == 1 && l.closed == 1; }));
  const auto played = std::chrono::steady_clock::now() + 10s;
  while (std::ranges::none_of(read_floats(file), [](float v) { return v != 0; })) {
    ASSERT_LT(std::chrono::steady_clock::now(), played) << "nothing played after reopening";
    std::this_thread::sleep_for(20ms);  // the disk driver writes in real time
  }
}

// With no sound device, sounds are skipped without a word: the sound library's own error
// messages never reach standard error.
TEST(AudioOutput, NoDeviceWritesNothing) {
  TempHome home;
  struct Case {
    const char* name;
    const char* alsa_config;
  };
  for (const Case& c : {
           Case{"no default device", ""},
           Case{"a default device on a card the machine lacks",
                "pcm.!default { type hw card \"quillnone\" }\n"},
       }) {
    SCOPED_TRACE(c.name);
    const auto config = home.home() / "alsa.conf";
    std::ofstream(config) << c.alsa_config;
    const std::string out =
        command_output("SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH='" + config.string() +
                       "' timeout 20 " + QUILL_SOUND_ONCE + " 2>&1; echo \"status $?\"");
    EXPECT_EQ(out, "status 0\n");
  }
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
