#pragma once
// The developer capture mode's settings, read once from the environment.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

struct CaptureConfig {
  std::string path;  // raw bytes of VANT_CAPTURE
  std::optional<std::string> page;
  std::optional<std::string> theme;
  std::uint32_t frames = 10;
  std::uint32_t frame = 0;
  std::optional<float> celebrate;  // seconds since the goal was ticked
  std::optional<float> confetti;   // seconds into the confetti
};

// Looks a variable up as raw bytes; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_env();

// The variable as text: none when unset or not valid UTF-8.
std::optional<std::string> env_text(const EnvLookup& env, const char* name);
// ASCII digits with one optional leading "+", at most `max`.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text, std::uint64_t max);
// Decimal float text, "inf"/"infinity"/"nan" words included, rounded to a 32-bit float.
std::optional<float> parse_float_text(std::string_view text);

std::optional<CaptureConfig> capture_config_from_env(const EnvLookup& env);
std::optional<CaptureConfig> capture_config_from_env();

// Text after the last "." of the path's last component, when it has one: ".svg" alone and
// ".." have none.
std::optional<std::string> path_extension(std::string_view path);
bool capture_wants_svg(const CaptureConfig& capture);

}  // namespace quill
