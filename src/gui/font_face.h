#pragma once
// One font face: character map, metrics and shaping through HarfBuzz, and a Cairo font face for
// drawing. Layout reads only unscaled metrics, so the FreeType face that Cairo sizes is never
// touched by layout.
#include <atomic>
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
  // Parsed now; none when the bytes are no font.
  static std::shared_ptr<FontFace> load(const FontData& data);
  // Parsed at the first question asked of it, so that a face no text reaches (the colour emoji,
  // the faces of another style) costs neither parsing nor the pages of its bytes. A face whose
  // bytes turn out to be no font has no glyph for any character.
  static std::shared_ptr<FontFace> load_when_used(const FontData& data);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // Whether the bytes parse as a font (parses them if that has not happened yet).
  bool is_font() const { return parsed().hb_font_ != nullptr; }
  // Whether the bytes have been parsed yet.
  bool is_parsed() const { return parsed_.load(std::memory_order_acquire); }

  // 0 when the face has no glyph for the character.
  std::uint32_t glyph_index(char32_t c) const;
  float units_per_em() const { return parsed().upem_; }
  // In em (multiply by the size): ascent above the baseline, descent below it (positive), gap.
  float ascent() const { return parsed().ascent_; }
  float descent() const { return parsed().descent_; }
  float line_gap() const { return parsed().line_gap_; }
  float advance(std::uint32_t glyph) const;  // em
  // The box of the glyph's outline in em, x to the right of its origin and y down from the
  // baseline; nothing for a glyph that draws nothing, absent when the face cannot say.
  std::optional<Rect> ink(std::uint32_t glyph) const;
  const FontTweak& tweak() const { return data_.tweak; }
  // Colour glyphs (emoji): shaped with their ligatures so that sequences form one picture.
  bool has_color() const { return parsed().has_color_; }

  hb_font_t* hb_font() const { return parsed().hb_font_; }
  // Made on first use; owned by this face (and kept alive by Cairo while it still needs it).
  _cairo_font_face* cairo_face() const;

 private:
  FontFace() = default;
  const FontFace& parsed() const {
    if (!parsed_.load(std::memory_order_acquire)) parse();
    return *this;
  }
  void parse() const;

  FontData data_;
  // Set once by parse(), before parsed_ is.
  mutable std::mutex parse_mutex_;
  mutable std::atomic<bool> parsed_{false};
  mutable hb_font_t* hb_font_ = nullptr;
  mutable bool has_color_ = false;
  mutable float upem_ = 1000, ascent_ = 0.8f, descent_ = 0.2f, line_gap_ = 0;
  mutable std::once_flag cairo_once_;
  mutable _cairo_font_face* cairo_face_ = nullptr;
};

}  // namespace quill::gui
