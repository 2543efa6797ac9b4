#pragma once
// White space at the ends of user-typed and stored texts (Unicode White_Space, on UTF-8).
#include <string_view>

namespace quill {

std::string_view trim_white_space(std::string_view text);
// Empty, or white space only.
inline bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace quill
