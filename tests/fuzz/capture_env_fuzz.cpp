// Capture mode's environment: any bytes in any of its variables give settings or none, and seed
// a demo scene, at any moment of the clock, without a crash; the numbers read stay within their
// ranges.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "capture/capture_config.h"
#include "capture/demo_seed.h"
#include "core/app_state.h"
#include "fuzz_check.h"
#include "protocol/base_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* kNames[] = {"VANT_CAPTURE", "VANT_PAGE",      "VANT_THEME",
                                           "VANT_FRAMES",  "VANT_CELEBRATE", "VANT_CONFETTI",
                                           "VANT_STORY",   "VANT_UPDATE",    "VANT_GOAL",
                                           "VANT_ELAPSED", "VANT_PAUSED"};
  static constexpr const char* kScenes[] = {"running", "achieved", "signin", "browser"};
  FuzzedDataProvider input(data, size);
  std::map<std::string, std::string> env;
  for (const char* name : kNames) {
    if (input.ConsumeBool()) env[name] = input.ConsumeRandomLengthString(64);
  }
  const quill::EnvLookup lookup = [&env](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    // The environment cannot hold a NUL: the value ends at the first one.
    return std::string(it->second.c_str());
  };

  auto capture = quill::capture_config_from_env(lookup);
  FUZZ_CHECK(capture.has_value() == env.contains("VANT_CAPTURE"));
  if (capture) {
    (void)quill::path_extension(capture->path);
    (void)quill::capture_wants_svg(*capture);
    // A page read from random bytes is rarely a scene: pick one as often as not.
    const auto scene = input.ConsumeIntegralInRange<std::size_t>(0, 2 * std::size(kScenes) - 1);
    if (scene < std::size(kScenes)) capture->page = kScenes[scene];
    const quill::Instant now{quill::Duration(input.ConsumeIntegral<std::int64_t>())};
    const auto today = quill::Day(
        std::chrono::sys_days(std::chrono::days(input.ConsumeIntegralInRange(-100'000, 100'000))));
    quill::AppState state = quill::new_app_state(quill::Config{}, quill::History{}, std::nullopt);
    quill::seed_demo_state(*capture, state, quill::DemoMoment{now, today, "2026-12-16 09:30"},
                           lookup);
    FUZZ_CHECK(!state.persist && !state.notifications_allowed);
  }

  const std::string rest = input.ConsumeRemainingBytesAsString();
  const std::uint64_t max = 0xFFFFFFFFu;
  if (const auto n = quill::parse_unsigned_decimal(rest, max)) FUZZ_CHECK(*n <= max);
  (void)quill::parse_float_text(rest);
  if (const auto extension = quill::path_extension(rest)) {
    FUZZ_CHECK(extension->find('/') == std::string::npos);
  }
  const std::string server = quill::normalize_server_text(rest);
  FUZZ_CHECK(server.size() <= rest.size());
  FUZZ_CHECK(server.empty() || server.back() != '/');
  return 0;
}
