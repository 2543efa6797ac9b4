/*
 * Decides which server address the requests go to: a usable VANT_SERVER value, else the built-in
 * one. Either is normalised and then must start with a lower-case http or https scheme.
 */
#include "api/base_url.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/trim.h"

namespace quill {
namespace {

// Decodes as it checks: E2 82 AC starts with 2, becomes 0x82 and ends as U+20AC.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    std::size_t len;
    char32_t c;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      c = b & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text; the check keeps the loop below within bounds.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cb = static_cast<std::uint8_t>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

// Request paths begin with a slash, so trailing ones are cut: \" host// \" becomes \"host\".
std::string normalize_server_text(std::string_view text) {
  std::string_view t = trim_white_space(text);
  while (!t.empty() && t.back() == '/') t.remove_suffix(1);
  return std::string(t);
}

// A blank or non-UTF-8 variable counts as unset, but other text without a scheme is a failure, not
// a fallback.
Result<std::string> api_base_url() {
  std::string_view raw = kBuiltInBaseUrl;
  if (const char* env = std::getenv("VANT_SERVER")) {
    const std::string_view value = env;
    if (is_valid_utf8(value) && !is_blank(value)) raw = value;
  }
  std::string url = normalize_server_text(raw);
  if (url.starts_with("http://") || url.starts_with("https://")) return url;
  return Failure{kBadServerText};
}

std::string current_base_url_or_built_in() {
  auto url = api_base_url();
  return url ? std::move(*url) : std::string(kBuiltInBaseUrl);
}

}  // namespace quill
