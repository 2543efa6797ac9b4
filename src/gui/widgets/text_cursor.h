#pragma once
// Text cursors counted in characters (Unicode scalar values), never in bytes, so editing
// cannot split a UTF-8 sequence; and their mapping to positions in laid-out text.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/galley.h"

namespace quill::gui {

std::size_t char_count(std::string_view s);
// Byte offset of the character index (the end of the text past the last one).
std::size_t byte_of_char(std::string_view s, std::size_t char_index);
std::string char_slice(std::string_view s, std::size_t from, std::size_t to);
void insert_at_char(std::string& s, std::size_t at, std::string_view text);
void erase_chars(std::string& s, std::size_t from, std::size_t to);
// The first `n` characters of the text.
std::string first_chars(std::string_view s, std::size_t n);

// Word boundaries around a character index: letters and digits form words.
std::size_t previous_word_boundary(std::string_view s, std::size_t at);
std::size_t next_word_boundary(std::string_view s, std::size_t at);

// A selection: `primary` is where the caret is, `secondary` where the selection began.
struct CursorRange {
  std::size_t primary = 0;
  std::size_t secondary = 0;

  static CursorRange at(std::size_t c) { return {c, c}; }
  bool is_empty() const { return primary == secondary; }
  std::size_t min() const { return primary < secondary ? primary : secondary; }
  std::size_t max() const { return primary < secondary ? secondary : primary; }
  friend bool operator==(const CursorRange&, const CursorRange&) = default;
};

// Where a character index lies in a galley laid out from the same text (one glyph per
// character, line feeds ending their rows).
struct GalleyCursor {
  std::size_t row = 0;
  // Relative to the galley's position.
  float x = 0;
  float top = 0;
  float bottom = 0;
};

// In text that reads right to left the caret stands on the right of the character it comes
// before.
GalleyCursor galley_cursor(const Galley& galley, std::size_t char_index);
// Where the characters [from, to) show on one row, from left to right: one span per piece that
// shows together (several when the range crosses a change of direction).
std::vector<std::pair<float, float>> galley_spans_on_row(const Galley& galley, std::size_t row,
                                                         std::size_t from, std::size_t to);
// The character index nearest to a point relative to the galley's position.
std::size_t galley_char_at(const Galley& galley, Vec2 pos);
// Character index at x on the given row.
std::size_t galley_char_on_row(const Galley& galley, std::size_t row, float x);
std::size_t galley_row_start(const Galley& galley, std::size_t row);
// The index after the row's last character (before its line feed).
std::size_t galley_row_end(const Galley& galley, std::size_t row);

}  // namespace quill::gui
