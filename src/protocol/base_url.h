#pragma once
// The address of the program's own server, which VANT_SERVER may replace.
#include <string>

#include "records/result.h"

namespace quill {

// The program's own API host; also the host of the update feed.
inline constexpr const char* kBuiltInBaseUrl = "https://api.quillbloom.app";
inline constexpr const char* kBadServerText = "VANT_SERVER must start with http:// or https://";

// Reads VANT_SERVER on every call: a base URL without trailing "/", or kBadServerText.
Result<std::string> api_base_url();
// The base URL, or the built-in one when VANT_SERVER is invalid.
std::string current_base_url_or_built_in();
// Trims white space at both ends and removes every trailing "/".
std::string normalize_server_text(std::string_view text);

}  // namespace quill
