#pragma once
// UTF-8 text helpers shared by the records, the online client and the pages.
#include <string>
#include <string_view>

namespace quill {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);
// The code points of the text; a malformed byte reads as U+FFFD.
std::u32string decode_utf8(std::string_view text);

// Unicode White_Space.
bool is_white_space(char32_t c);
// The text without white space at either end (as a standard text trim removes it).
std::string_view trim_white_space(std::string_view text);
// Empty, or white space only.
inline bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace quill
