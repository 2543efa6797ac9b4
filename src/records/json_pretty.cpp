/*
 * Builds indented JSON text piece by piece in one string. A stack of open brackets, each with a
 * count of what it holds, decides where commas and line breaks go. Inside an object each value
 * must follow a key() call, and every begin needs its matching end before the text is taken.
 */
#include "records/json_pretty.h"

#include <charconv>
#include <cmath>

namespace quill::json {

std::string quote(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    // Unsigned, because as a negative char a UTF-8 byte from 0x80 up would pass for a control
    // character below.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string format_f32(float number) {
  if (!std::isfinite(number)) return "null";
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, number);
  std::string text(buf, res.ptr);
  // Keeps a whole number recognisable as a float: 1 becomes 1.0, while 1e+20 stays.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

void PrettyWriter::newline_indent() {
  out_ += '\n';
  out_.append(levels_.size() * 2, ' ');
}

void PrettyWriter::before_value() {
  // key() has already written the comma and the indentation for this value.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& top = levels_.back();
  if (top.count++ > 0) out_ += ',';
  newline_indent();
}

void PrettyWriter::key(std::string_view name) {
  // Needs an open object: with no level on the stack, back() is undefined.
  Level& top = levels_.back();
  if (top.count++ > 0) out_ += ',';
  newline_indent();
  out_ += quote(name);
  out_ += ": ";
  after_key_ = true;
}

void PrettyWriter::begin_object() {
  before_value();
  out_ += '{';
  levels_.push_back({true, 0});
}

void PrettyWriter::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({false, 0});
}

void PrettyWriter::end_object() {
  bool had_members = levels_.back().count > 0;
  // Popped before the line break, so the bracket lines up with its parent; an empty object stays
  // {} on one line.
  levels_.pop_back();
  if (had_members) newline_indent();
  out_ += '}';
}

void PrettyWriter::end_array() {
  bool had_items = levels_.back().count > 0;
  levels_.pop_back();
  if (had_items) newline_indent();
  out_ += ']';
}

void PrettyWriter::string(std::string_view text) {
  before_value();
  out_ += quote(text);
}

void PrettyWriter::u32(std::uint32_t number) {
  before_value();
  out_ += std::to_string(number);
}

void PrettyWriter::f32(float number) {
  before_value();
  out_ += format_f32(number);
}

void PrettyWriter::boolean(bool on) {
  before_value();
  out_ += on ? "true" : "false";
}

void PrettyWriter::null() {
  before_value();
  out_ += "null";
}

}  // namespace quill::json
