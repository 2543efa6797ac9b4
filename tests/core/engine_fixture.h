#pragma once
// A fresh engine state for one test: a temporary HOME for the record files, a sound channel
// whose commands the test reads, and explicit clock readings.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "core/app_state.h"
#include "core/sound_channel.h"
#include "records/config.h"
#include "records/history.h"
#include "support/temp_home.h"

namespace quill::test {

using namespace std::chrono_literals;

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : channel_(make_sound_channel()) { config.device_id = "0123456789abcdef"; }

  // Builds the state with the fixture's config and a sound sender (persist and notifications
  // on); `notifications` off keeps notification threads out of tests that don't look at them.
  AppState& make_state(bool notifications = false) {
    state.emplace(new_app_state(config, History{}, channel_.first));
    state->notifications_allowed = notifications;
    return *state;
  }

  std::vector<SoundCommand> sounds() {
    std::vector<SoundCommand> out;
    while (auto c = channel_.second.try_receive()) out.push_back(*c);
    return out;
  }

  std::vector<SoundKind> sound_kinds() {
    std::vector<SoundKind> out;
    for (const auto& c : sounds()) out.push_back(c.kind);
    return out;
  }

  std::uint32_t minutes_on(Day day) const {
    auto d = state->history.days.find(day);
    if (d == state->history.days.end()) return 0;
    auto s = d->second.find(config.device_id);
    return s == d->second.end() ? 0 : s->second.minutes;
  }
  std::uint32_t sessions_on(Day day) const {
    auto d = state->history.days.find(day);
    if (d == state->history.days.end()) return 0;
    auto s = d->second.find(config.device_id);
    return s == d->second.end() ? 0 : s->second.sessions;
  }

  TempHome home;
  Config config;
  std::optional<AppState> state;
  const Instant t0 = Instant{} + 100h;
  const Day day1 = std::chrono::year{2024} / 3 / 9;
  const Day day2 = std::chrono::year{2024} / 3 / 10;

 private:
  std::pair<SoundSender, SoundReceiver> channel_;
};

}  // namespace quill::test
