#pragma once
// The pretty JSON text that every record file is written in: two-space indentation, members in
// the caller's order, no line break after the last bracket.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill::json {

class PrettyWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);  // before each member's value
  void string(std::string_view text);
  void u32(std::uint32_t number);
  void f32(float number);  // shortest round-trip form with a point; non-finite -> null
  void boolean(bool on);
  void null();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent();
  struct Level {
    bool object;
    std::size_t count;
  };
  std::vector<Level> levels_;
  bool after_key_ = false;
  std::string out_;
};

// A JSON string literal with the record files' escapes.
std::string quote(std::string_view text);
// A 32-bit float in the shortest form that reads back the same, always with a point or exponent.
std::string format_f32(float number);

}  // namespace quill::json
