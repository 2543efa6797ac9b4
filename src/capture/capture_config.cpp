/*
 * Builds the capture settings from environment variables, read through an EnvLookup so that a
 * caller can supply its own values. Without VANT_CAPTURE there are no settings at all; a bad value
 * in one of the other variables only leaves its field at the default or empty. The number parsers
 * accept a text only as a whole, and path_extension decides between SVG and screenshot output.
 */
#include "capture/capture_config.h"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "records/text.h"

namespace quill {

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::string> env_text(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never passes max or wraps. With max 4294967295 and value
    // 429496729, a next digit 5 is accepted, but 6 gives a limit of 429496728 and is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<float> parse_float_text(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // from_chars takes a minus sign itself, so without this check "+-1" would pass as a number.
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  // from_chars also takes "nan(...)" and hexadecimal-free forms only; refuse the former.
  if (body.find('(') != std::string_view::npos) return std::nullopt;
  float value = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), value);
  if (res.ptr != body.data() + body.size()) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond a float's range: to infinity, or to zero for tiny magnitudes.
    auto e = body.find_first_of("eE");
    // A negative exponent marks the value as too small: "1e-50" becomes 0, while "1e50" becomes
    // infinity.
    bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    if (!tiny) {
      // A small number can also be written without an exponent, as a point and a long run of
      // zeros; the wider double tells it from a huge one.
      double wide = 0;
      auto w = std::from_chars(body.data(), body.data() + body.size(), wide);
      tiny = w.ec == std::errc() && wide < 1.0;
    }
    value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<CaptureConfig> capture_config_from_env(const EnvLookup& env) {
  // Read without env_text, so a path that is not valid UTF-8 still works.
  auto path = env("VANT_CAPTURE");
  if (!path) return std::nullopt;
  CaptureConfig c;
  c.path = *path;
  c.page = env_text(env, "VANT_PAGE");
  c.theme = env_text(env, "VANT_THEME");
  if (auto frames = env_text(env, "VANT_FRAMES")) {
    // Text that is no number, or one above 32 bits, leaves frames at its default of 10.
    if (auto n = parse_unsigned_decimal(*frames, 0xFFFFFFFFu))
      c.frames = static_cast<std::uint32_t>(*n);
  }
  if (auto s = env_text(env, "VANT_CELEBRATE")) c.celebrate = parse_float_text(*s);
  if (auto s = env_text(env, "VANT_CONFETTI")) c.confetti = parse_float_text(*s);
  return c;
}

std::optional<CaptureConfig> capture_config_from_env() {
  return capture_config_from_env(process_env());
}

// Trailing slashes are ignored, so "out.svg/" gives "svg"; "out." gives an empty extension, which
// is not the same as none.
std::optional<std::string> path_extension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

// The comparison is exact, so "out.SVG" does not count, and it holds only while frame equals
// frames.
bool capture_wants_svg(const CaptureConfig& capture) {
  return path_extension(capture.path) == "svg" && capture.frame == capture.frames;
}

}  // namespace quill
