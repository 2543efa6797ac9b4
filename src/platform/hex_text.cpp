/*
 * Writes each byte as two digits, high half first: 0xAF gives 10, then 15, hence "af".
 */
#include "platform/hex_text.h"

namespace quill::platform {

std::string to_hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, since a negative char would shift to a negative index.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace quill::platform
