#include "gui/widgets/text_cursor.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace quill::gui {
namespace {

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

bool is_word_char(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  // Letters of other scripts: everything that is not punctuation or space.
  return !(c == 0xA0 || (c >= 0x2000 && c <= 0x206F) || c == 0x3000 ||
           (c >= 0x3001 && c <= 0x3003));
}

// The character index at which every row starts.
std::vector<std::size_t> row_starts(const Galley& g) {
  std::vector<std::size_t> starts;
  starts.reserve(g.rows.size());
  std::size_t at = 0;
  for (const Row& r : g.rows) {
    starts.push_back(at);
    at += r.glyphs.size() + (r.ends_with_newline ? 1 : 0);
  }
  return starts;
}

bool has_right_to_left(const Row& row) {
  if (row.right_to_left) return true;
  for (const Glyph& g : row.glyphs) {
    if (g.right_to_left()) return true;
  }
  return false;
}

// Where the row's glyphs show, from the left edge of the leftmost to the right edge of the
// rightmost; none when no glyph takes room.
std::optional<std::pair<float, float>> shown_span(const Row& row) {
  std::optional<std::pair<float, float>> span;
  for (const Glyph& g : row.glyphs) {
    if (!(g.advance > 0)) continue;
    if (!span) span = {g.x, g.x + g.advance};
    span->first = std::min(span->first, g.x);
    span->second = std::max(span->second, g.x + g.advance);
  }
  return span;
}

// The caret before character i stands on that character's leading side: its left edge when it
// reads left to right, its right edge when it reads right to left. Past the last character it
// stands where the paragraph ends: the row's right end when the paragraph reads left to right,
// its left end when it reads right to left (in mixed text the last character may show
// mid-row).
float x_in_row(const Row& row, std::size_t i) {
  if (i < row.glyphs.size()) {
    const Glyph& g = row.glyphs[i];
    return g.right_to_left() ? g.x + g.advance : g.x;
  }
  if (has_right_to_left(row)) {
    if (auto span = shown_span(row)) return row.right_to_left ? span->first : span->second;
  }
  if (!row.glyphs.empty()) {
    const Glyph& g = row.glyphs.back();
    return g.right_to_left() ? g.x : g.x + g.advance;
  }
  return row.rect.min.x;
}

// The character index at x on a row some of which reads right to left. At or past either end of
// what shows: the paragraph's start or end, by its direction. Otherwise the glyph under x (or the
// nearest), before it or after it in the text by the half of it that x is in.
std::size_t index_on_mixed_row(const Row& r, float x) {
  const auto span = shown_span(r);
  if (!span) return 0;
  const std::size_t end = r.glyphs.size();
  if (x <= span->first) return r.right_to_left ? end : 0;
  if (x >= span->second) return r.right_to_left ? 0 : end;
  std::size_t best = end;
  float best_distance = 0;
  for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
    const Glyph& g = r.glyphs[i];
    if (!(g.advance > 0)) continue;
    const float distance = x < g.x ? g.x - x : x > g.x + g.advance ? x - g.x - g.advance : 0.0f;
    if (best == end || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  const Glyph& g = r.glyphs[best];
  const bool right_half = x >= g.x + g.advance * 0.5f;
  return right_half != g.right_to_left() ? best + 1 : best;
}

}  // namespace

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char b : s) n += is_continuation(b) ? 0 : 1;
  return n;
}

std::size_t byte_of_char(std::string_view s, std::size_t char_index) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(s[i]))) continue;
    if (seen == char_index) return i;
    ++seen;
  }
  return s.size();
}

std::string char_slice(std::string_view s, std::size_t from, std::size_t to) {
  if (to < from) std::swap(from, to);
  std::size_t a = byte_of_char(s, from);
  std::size_t b = byte_of_char(s, to);
  return std::string(s.substr(a, b - a));
}

void insert_at_char(std::string& s, std::size_t at, std::string_view text) {
  s.insert(byte_of_char(s, at), text);
}

void erase_chars(std::string& s, std::size_t from, std::size_t to) {
  if (to < from) std::swap(from, to);
  std::size_t a = byte_of_char(s, from);
  std::size_t b = byte_of_char(s, to);
  s.erase(a, b - a);
}

std::string first_chars(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, byte_of_char(s, n)));
}

std::size_t previous_word_boundary(std::string_view s, std::size_t at) {
  std::u32string chars = utf8_to_u32(s);
  std::size_t i = std::min(at, chars.size());
  while (i > 0 && !is_word_char(chars[i - 1])) --i;
  while (i > 0 && is_word_char(chars[i - 1])) --i;
  return i;
}

std::size_t next_word_boundary(std::string_view s, std::size_t at) {
  std::u32string chars = utf8_to_u32(s);
  std::size_t i = std::min(at, chars.size());
  while (i < chars.size() && !is_word_char(chars[i])) ++i;
  while (i < chars.size() && is_word_char(chars[i])) ++i;
  return i;
}

GalleyCursor galley_cursor(const Galley& g, std::size_t c) {
  if (g.rows.empty()) return {};
  auto starts = row_starts(g);
  for (std::size_t r = 0; r < g.rows.size(); ++r) {
    const Row& row = g.rows[r];
    std::size_t end = starts[r] + row.glyphs.size();
    bool last = r + 1 == g.rows.size();
    // At a wrap point the caret shows at the start of the next row.
    if (c < end || (c == end && (row.ends_with_newline || last))) {
      return {r, x_in_row(row, c - starts[r]), row.rect.min.y, row.rect.max.y};
    }
  }
  const Row& row = g.rows.back();
  return {g.rows.size() - 1, x_in_row(row, row.glyphs.size()), row.rect.min.y, row.rect.max.y};
}

std::size_t galley_row_start(const Galley& g, std::size_t row) {
  auto starts = row_starts(g);
  return row < starts.size() ? starts[row] : 0;
}

std::size_t galley_row_end(const Galley& g, std::size_t row) {
  if (row >= g.rows.size()) return 0;
  return galley_row_start(g, row) + g.rows[row].glyphs.size();
}

std::size_t galley_char_on_row(const Galley& g, std::size_t row, float x) {
  if (row >= g.rows.size()) return 0;
  const Row& r = g.rows[row];
  std::size_t start = galley_row_start(g, row);
  bool wrapped = !r.ends_with_newline && row + 1 < g.rows.size();
  if (has_right_to_left(r)) {
    std::size_t i = index_on_mixed_row(r, x);
    if (i < r.glyphs.size() || !wrapped || r.glyphs.empty()) return start + i;
    return start + r.glyphs.size() - 1;
  }
  for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
    if (x < r.glyphs[i].x + r.glyphs[i].advance * 0.5f) return start + i;
  }
  // Past the end of a wrapped row: before its last character (the space it broke at), so the
  // caret stays on this row.
  if (wrapped && !r.glyphs.empty()) return start + r.glyphs.size() - 1;
  return start + r.glyphs.size();
}

std::vector<std::pair<float, float>> galley_spans_on_row(const Galley& g, std::size_t row,
                                                         std::size_t from, std::size_t to) {
  std::vector<std::pair<float, float>> spans;
  if (row >= g.rows.size()) return spans;
  const Row& r = g.rows[row];
  const std::size_t start = galley_row_start(g, row);
  for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
    if (start + i < from || start + i >= to) continue;
    spans.emplace_back(r.glyphs[i].x, r.glyphs[i].x + std::max(r.glyphs[i].advance, 0.0f));
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<float, float>> merged;
  for (const auto& s : spans) {
    if (!merged.empty() && s.first <= merged.back().second + 1e-3f) {
      merged.back().second = std::max(merged.back().second, s.second);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

std::size_t galley_char_at(const Galley& g, Vec2 pos) {
  if (g.rows.empty()) return 0;
  std::size_t row = g.rows.size() - 1;
  for (std::size_t r = 0; r < g.rows.size(); ++r) {
    if (pos.y < g.rows[r].rect.max.y) {
      row = r;
      break;
    }
  }
  return galley_char_on_row(g, row, pos.x);
}

}  // namespace quill::gui
