/*
 * Trims Unicode white space from both ends of a UTF-8 text and returns a view into the caller's
 * bytes, so the result lives only as long as they do. Both ends decode one character at a time
 * through decode_at and stop at the first that is not white space.
 */
#include "api/trim.h"

#include <cstddef>
#include <cstdint>

namespace quill {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the UTF-8 sequence starting at text[i] and its code point; a malformed byte counts
// as one non-space character.
std::size_t decode_at(std::string_view text, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  std::size_t len = b0 < 0x80           ? 1
                    : (b0 >> 5) == 0x6  ? 2
                    : (b0 >> 4) == 0xE  ? 3
                    : (b0 >> 3) == 0x1E ? 4
                                        : 0;
  // An unknown lead byte or a sequence cut off by the end of the text becomes U+FFFD, which is not
  // white space, so trimming stops there.
  if (len == 0 || i + len > text.size()) {
    out = 0xFFFD;
    return 1;
  }
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      out = 0xFFFD;
      return 1;
    }
    c = (c << 6) | (b & 0x3F);
  }
  out = c;
  return len;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    const std::size_t len = decode_at(text, begin, c);
    if (!is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    char32_t c;
    const std::size_t len = decode_at(text, start, c);
    // The decoded character must end exactly at end. In "a" followed by a stray byte 0x85, the
    // step back reaches "a", whose length 1 falls short of 2, so the stray byte is kept.
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quill
