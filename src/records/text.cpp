/*
 * Decodes, checks, encodes and trims UTF-8 text. decode_at is the tolerant decoder behind
 * decode_utf8 and trim_white_space: it consumes at least one byte whatever it meets, so their
 * loops come to an end. is_valid_utf8 does its own stricter walk and stops at the first malformed
 * sequence.
 */
#include "records/text.h"

#include <cstddef>
#include <cstdint>

namespace quill {
namespace {

// Length of the UTF-8 sequence starting at text[i] and its code point; a malformed byte counts
// as one character U+FFFD.
std::size_t decode_at(std::string_view text, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  std::size_t len = b0 < 0x80           ? 1
                    : (b0 >> 5) == 0x6  ? 2
                    : (b0 >> 4) == 0xE  ? 3
                    : (b0 >> 3) == 0x1E ? 4
                                        : 0;
  // Covers a stray continuation byte, a lead byte of no known length and a sequence cut off by the
  // end of the text.
  if (len == 0 || i + len > text.size()) {
    out = 0xFFFD;
    return 1;
  }
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    // Only the lead byte is given up, so the next byte is decoded afresh: E2 41 reads as U+FFFD
    // and then "A".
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

// The range ends at U+200A, so the zero-width space U+200B does not count.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // C0 and C1 could only start overlong forms, so two-byte sequences need no range check further
    // down.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Since i < n, the subtraction cannot wrap, and the loop below stays inside the text.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 is an overlong zero, and ED A0 80 is the
    // surrogate U+D800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// Picks the shortest form, e.g. U+20AC becomes E2 82 AC. Pass no surrogate: it would come out as
// three bytes that is_valid_utf8 rejects.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    i += decode_at(text, i, c);
    out.push_back(c);
  }
  return out;
}

// The result is a view into `text`, so it must not outlive those bytes.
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
    // The character must end exactly at `end`. In "a", 20, 80 the step back lands on the space,
    // which is one byte long and not two, so the space and the stray byte both stay.
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quill
