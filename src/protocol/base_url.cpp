/*
 * Chooses the server's base address, letting a usable environment value replace the built-in one.
 */
#include "protocol/base_url.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/text.h"

namespace quill {

std::string normalize_server_text(std::string_view text) {
  std::string_view t = trim_white_space(text);
  while (!t.empty() && t.back() == '/') t.remove_suffix(1);
  return std::string(t);
}

Result<std::string> api_base_url() {
  std::string_view raw = kBuiltInBaseUrl;
  if (const char* env = std::getenv("VANT_SERVER")) {
    const std::string_view value = env;
    if (is_valid_utf8(value) && !is_blank(value)) raw = value;
  }
  std::string url = normalize_server_text(raw);
  if (url.starts_with("http://") || url.starts_with("https://")) return url;
  // An override with another scheme ends here too, with no fallback to the built-in address.
  return Failure{kBadServerText};
}

std::string current_base_url_or_built_in() {
  auto url = api_base_url();
  return url ? std::move(*url) : std::string(kBuiltInBaseUrl);
}

}  // namespace quill
