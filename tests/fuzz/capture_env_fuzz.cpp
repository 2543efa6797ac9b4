// The capture mode's settings from the environment: any bytes in any of its variables give a
// setting or none without a crash, and the numbers read stay within their ranges.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "capture/capture_config.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* kNames[] = {"VANT_CAPTURE", "VANT_PAGE",      "VANT_THEME",
                                           "VANT_FRAMES",  "VANT_CELEBRATE", "VANT_CONFETTI"};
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

  const auto capture = quill::capture_config_from_env(lookup);
  FUZZ_CHECK(capture.has_value() == env.contains("VANT_CAPTURE"));
  if (capture) {
    (void)quill::path_extension(capture->path);
    (void)quill::capture_wants_svg(*capture);
  }

  const std::string rest = input.ConsumeRemainingBytesAsString();
  const std::uint64_t max = 0xFFFFFFFFu;
  if (const auto n = quill::parse_unsigned_decimal(rest, max)) FUZZ_CHECK(*n <= max);
  (void)quill::parse_float_text(rest);
  if (const auto extension = quill::path_extension(rest)) {
    FUZZ_CHECK(extension->find('/') == std::string::npos);
  }
  return 0;
}
