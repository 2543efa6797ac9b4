#pragma once
// Names from outside the program (zip entries, a bundle's files) inside one-line failure texts.
#include <cstdio>
#include <string>
#include <string_view>

namespace quill::platform {

// `name` in double quotes, its control characters escaped as \n, \t, \r or \x1b, and its
// backslashes and double quotes escaped too: no name can break the text's line or end its quotes
// early.
inline std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", u);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace quill::platform
