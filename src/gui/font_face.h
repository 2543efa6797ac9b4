#pragma once
// One parsed font face: character map, metrics and shaping through HarfBuzz, and a Cairo font
// face for drawing. Layout reads only unscaled metrics, so the FreeType face that Cairo sizes is
// never touched by layout.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "gui/font_definitions.h"
#include "gui/geometry.h"

struct hb_font_t;
struct _cairo_font_face;

namespace quill::gui {

// Whether the bytes parse as a font; a collection counts through its face `index`.
bool is_font(std::span<const std::uint8_t> bytes, std::uint32_t index = 0);

class FontFace {
 public:
  // None when the bytes are no font.
  static std::shared_ptr<FontFace> load(const FontData& data);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // 0 when the face has no glyph for the character.
  std::uint32_t glyph_index(char32_t c) const;
  float units_per_em() const { return upem_; }
  // In em (multiply by the size): ascent above the baseline, descent below it (positive), gap.
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float line_gap() const { return line_gap_; }
  float advance(std::uint32_t glyph) const;  // em
  // The box of the glyph's outline in em, x to the right of its origin and y down from the
  // baseline; nothing for a glyph that draws nothing, absent when the face cannot say.
  std::optional<Rect> ink(std::uint32_t glyph) const;
  const FontTweak& tweak() const { return data_.tweak; }
  // Colour glyphs (emoji): shaped with their ligatures so that sequences form one picture.
  bool has_color() const { return has_color_; }

  hb_font_t* hb_font() const { return hb_font_; }
  // Made on first use; owned by this face (and kept alive by Cairo while it still needs it).
  _cairo_font_face* cairo_face() const;

 private:
  FontFace() = default;

  FontData data_;
  hb_font_t* hb_font_ = nullptr;
  bool has_color_ = false;
  float upem_ = 1000, ascent_ = 0.8f, descent_ = 0.2f, line_gap_ = 0;
  mutable std::once_flag cairo_once_;
  mutable _cairo_font_face* cairo_face_ = nullptr;
};

}  // namespace quill::gui
