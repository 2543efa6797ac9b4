#pragma once
// Fills the shared state with capture mode's demo content and scene.
#include <string>

#include "capture/capture_config.h"
#include "core/app_state.h"
#include "core/clock.h"

namespace quill {

// The moment the demo is seeded at.
struct DemoMoment {
  Instant now;
  Day today;
  std::string local_time;  // "%Y-%m-%d %H:%M"
};
DemoMoment demo_moment_now();

inline constexpr const char* kDemoEmail = "ada@example.org";
inline constexpr const char* kDemoToken = "demo";
inline constexpr const char* kDemoGoogleSignInPage = "https://accounts.google.com/o/oauth2/v2/auth";

void seed_demo_state(const CaptureConfig& capture, AppState& state, const DemoMoment& at,
                     const EnvLookup& env);
void seed_demo_state(const CaptureConfig& capture, AppState& state);

}  // namespace quill
