#pragma once
// Text to lay out (LayoutJob) and the laid-out result (Galley): rows of positioned glyphs.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/stroke.h"

namespace quill::gui {

class FontFace;

// A list of fonts tried in order: the generic proportional and monospace families, or one
// named by text.
struct FontFamily {
  enum class Kind : std::uint8_t { Proportional, Monospace, Name };
  Kind kind = Kind::Proportional;
  std::string name;  // only for Kind::Name

  static FontFamily proportional() { return {Kind::Proportional, {}}; }
  static FontFamily monospace() { return {Kind::Monospace, {}}; }
  static FontFamily named(std::string n) { return {Kind::Name, std::move(n)}; }

  friend bool operator==(const FontFamily&, const FontFamily&) = default;
  friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

struct FontId {
  float size = 14.0f;
  FontFamily family;

  static FontId proportional(float size) { return {size, FontFamily::proportional()}; }
  static FontId monospace(float size) { return {size, FontFamily::monospace()}; }
  friend bool operator==(const FontId&, const FontId&) = default;
};

struct TextFormat {
  FontId font_id;
  // Added after every character.
  float extra_letter_spacing = 0;
  // Row height for this section; the font's own when absent.
  std::optional<float> line_height;
  // kPlaceholder: the text shape's fallback colour.
  Color32 color = Color32::kPlaceholder;
  Color32 background = Color32::kTransparent;
  bool italics = false;
  Stroke underline;
  Stroke strikethrough;
  // Text that a person wrote (names, goals, bios): shaped without the face's contextual
  // alternates, which would turn the x of "16384x3051" into a multiplication sign and "->" into
  // an arrow.
  bool as_written = false;

  static TextFormat simple(FontId font, Color32 color) {
    TextFormat f;
    f.font_id = std::move(font);
    f.color = color;
    return f;
  }
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

struct LayoutSection {
  // Space before the section's first character, on its row.
  float leading_space = 0;
  // Bytes of LayoutJob::text.
  std::size_t byte_begin = 0, byte_end = 0;
  TextFormat format;
  friend bool operator==(const LayoutSection&, const LayoutSection&) = default;
};

struct TextWrapping {
  // Rows break to stay within this width; infinite: only at line feeds.
  float max_width = std::numeric_limits<float>::infinity();
  // Rows beyond this are dropped and the last kept row ends with the overflow character.
  std::uint32_t max_rows = std::numeric_limits<std::uint32_t>::max();
  // Break between any two characters, not only after white space.
  bool break_anywhere = false;
  // 0: cut without a mark.
  char32_t overflow_character = U'\u2026';
  friend bool operator==(const TextWrapping&, const TextWrapping&) = default;
};

struct LayoutJob {
  std::string text;  // UTF-8
  std::vector<LayoutSection> sections;
  TextWrapping wrap;
  // Rows placed at the left, centre or right of the galley's width.
  Align halign = Align::Min;
  bool break_on_newline = true;

  // One section of the whole text.
  static LayoutJob simple(std::string text, FontId font, Color32 color,
                          float wrap_width = std::numeric_limits<float>::infinity());
  void append(std::string_view text, float leading_space, TextFormat format);

  friend bool operator==(const LayoutJob&, const LayoutJob&) = default;
};

std::size_t hash_value(const LayoutJob& job);

struct Glyph {
  char32_t chr = 0;
  // Left edge relative to the galley's position.
  float x = 0;
  // Advance including kerning and letter spacing.
  float advance = 0;
  // The baseline lies this far below the row's top.
  float font_ascent = 0;
  // Row height of the glyph's font.
  float font_height = 0;
  std::uint32_t section_index = 0;
  // Even: the character reads left to right; odd: right to left (Hebrew, Arabic). Rows keep
  // their glyphs in the order of the text, and x says where each one shows.
  std::uint8_t bidi_level = 0;
  bool right_to_left() const { return (bidi_level & 1) != 0; }

  // For drawing: the face (index into Galley::faces, -1: nothing to draw), the glyph in it,
  // the em size and the shaper's offset (x right, y down).
  std::int32_t face = -1;
  std::uint32_t glyph_id = 0;
  float font_size = 0;
  Vec2 offset;
};

struct Row {
  // min.y is the row's top; min.x the left edge of its leftmost glyph.
  Rect rect;
  std::vector<Glyph> glyphs;
  bool ends_with_newline = false;
  // Its paragraph reads right to left: the text's end shows at the row's left.
  bool right_to_left = false;
  float top() const { return rect.min.y; }
};

struct Galley {
  LayoutJob job;
  std::vector<Row> rows;
  std::vector<std::shared_ptr<const FontFace>> faces;
  // The box of all rows, from (0, 0).
  Rect rect;
  // Where the rows draw, from (0, 0): the glyphs' outlines and the backgrounds and lines of
  // their sections. Drawn pixels stay within a pixel or two of it (anti-aliasing, and glyph
  // pictures placed on whole pixels).
  Rect ink = Rect::nothing();
  // Some text was cut because of max_rows.
  bool elided = false;

  Vec2 size() const { return rect.size(); }
  // The characters of all rows, as laid out (including an overflow character).
  std::string text() const;
};

// UTF-8 helpers used by layout and by writers.
void append_utf8(std::string& out, char32_t c);
std::u32string utf8_to_u32(std::string_view s);

}  // namespace quill::gui
