#include "platform/audio_output.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <atomic>
#include <mutex>

#include "platform/audio_mixer.h"

namespace quill::platform {
namespace {

struct Mixer {
  std::mutex mutex;
  std::vector<MixVoice> voices;
};

void fill_audio(void* userdata, Uint8* stream, int len) {
  auto* mixer = static_cast<Mixer*>(userdata);
  std::lock_guard lock(mixer->mutex);
  mix_voices(mixer->voices, reinterpret_cast<float*>(stream),
             static_cast<std::size_t>(len) / sizeof(float));
}

class SdlAudioOutput final : public AudioSink {
 public:
  SdlAudioOutput(std::unique_ptr<Mixer> mixer, SDL_AudioDeviceID device)
      : mixer_(std::move(mixer)), device_(device) {}

  ~SdlAudioOutput() override {
    SDL_CloseAudioDevice(device_);  // waits for a running callback
  }

  bool play_detached(std::vector<float> samples, float volume) override {
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return false;  // unplugged
    if (samples.empty()) return true;
    std::lock_guard lock(mixer_->mutex);
    mixer_->voices.push_back(MixVoice{std::move(samples), volume, 0});
    return true;
  }

 private:
  std::unique_ptr<Mixer> mixer_;
  SDL_AudioDeviceID device_;
};

std::atomic<bool> audio_allowed{false};

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Starts audio if it is allowed and not started yet; only outputs start it, one at a time.
bool start_audio() {
  if (!audio_allowed.load(std::memory_order_acquire)) return false;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  // SDL's ALSA driver uses the same libasound as this process: without a device it would print
  // several "ALSA lib ..." lines on standard error at every sound. A missing device is normal
  // here (the sound is skipped), so nothing about it is written.
  snd_lib_error_set_handler(&ignore_alsa_error);
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

void allow_audio(const char* app_name) {
  // The sound server reads the name when audio starts.
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, app_name);
  audio_allowed.store(true, std::memory_order_release);
}

std::unique_ptr<AudioSink> open_default_audio_output() {
  if (!start_audio()) return nullptr;
  auto mixer = std::make_unique<Mixer>();
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = &fill_audio;
  want.userdata = mixer.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device plays.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) return nullptr;  // no device
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<SdlAudioOutput>(std::move(mixer), device);
}

}  // namespace quill::platform
