#include "platform/audio_output.h"

#include <SDL.h>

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

}  // namespace

bool init_audio(const char* app_name) {
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  // Audio starts before the window, which names the program to SDL only later: the sound
  // server reads the name now.
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, app_name);
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

std::unique_ptr<AudioSink> open_default_audio_output() {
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
  if (device == 0) return nullptr;  // no device, or audio not started
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<SdlAudioOutput>(std::move(mixer), device);
}

}  // namespace quill::platform
