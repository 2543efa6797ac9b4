#include "gui/text_layout.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "gui/bidi.h"
#include "gui/font_face.h"

namespace quill::gui {
namespace {

using Chain = std::vector<std::shared_ptr<const FontFace>>;

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Joiners, variation selectors and the like: they take the face of the character before them so
// that the shaper can combine them, and draw nothing on their own.
bool is_default_ignorable(char32_t c) {
  return c == 0xAD || c == 0x34F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

// One character before line breaking; x is set when it is placed on a row.
struct Item {
  Glyph glyph;
  float leading = 0;  // the section's leading space, on its first character
  bool newline = false;
  std::uint8_t paragraph_level = 0;  // odd: the paragraph reads right to left
};

struct SectionFont {
  const Chain* chain = nullptr;
  float size = 0;
  float ascent = 0;  // of the family's first face, plus any extra line height above it
  float height = 0;  // row height
};

SectionFont section_font(const TextFormat& format, const Chain& chain) {
  SectionFont sf;
  sf.chain = &chain;
  sf.size = format.font_id.size;
  if (!chain.empty()) {
    const FontFace& f = *chain.front();
    float em = sf.size * f.tweak().scale;
    sf.ascent = f.ascent() * em;
    sf.height = (f.ascent() + f.descent() + f.line_gap()) * em;
  }
  if (format.line_height) {
    sf.ascent += (*format.line_height - sf.height) * 0.5f;
    sf.height = *format.line_height;
  }
  return sf;
}

hb_feature_t feature(const char* text) {
  hb_feature_t f{};
  hb_feature_from_string(text, -1, &f);
  return f;
}

// Shapes one run of characters that all use one face, one script and one direction, filling
// each item's glyph, advance and offset; `text` around the run is the shaper's context (Arabic
// letters join across a change of face). Characters that the shaper merged into an earlier one
// advance by nothing and draw nothing.
void shape_run(const FontFace& face, std::u32string_view text, std::size_t begin, std::size_t end,
               float em, bool as_written, bool right_to_left, Item* items) {
  const std::size_t count = end - begin;
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
  hb_buffer_add_codepoints(buf, reinterpret_cast<const hb_codepoint_t*>(text.data()),
                           static_cast<int>(text.size()), static_cast<unsigned>(begin),
                           static_cast<int>(count));
  hb_buffer_guess_segment_properties(buf);
  // Lines are put in order after breaking; a right-to-left run comes back from the shaper
  // reversed, and its glyphs are mapped back to their characters below.
  hb_buffer_set_direction(buf, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  // Ligatures would give one glyph to several characters; colour faces need theirs for emoji
  // sequences.
  static const hb_feature_t kNoLigatures[] = {feature("liga=0"), feature("clig=0"),
                                              feature("dlig=0"), feature("calt=0")};
  if (face.has_color()) {
    hb_shape(face.hb_font(), buf, nullptr, 0);
  } else {
    hb_shape(face.hb_font(), buf, kNoLigatures, as_written ? 4 : 3);
  }
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  float unit = em / face.units_per_em();
  std::vector<bool> has_glyph(count, false);
  // Where the shaper drew each character's first glyph, from the run's left edge.
  std::vector<float> drawn_at(right_to_left ? count : 0, 0.0f);
  float pen = 0;
  for (unsigned i = 0; i < n; ++i) {
    const float advance = static_cast<float>(pos[i].x_advance) * unit;
    const unsigned c = info[i].cluster - static_cast<unsigned>(begin);
    if (info[i].cluster < begin || c >= count) {
      pen += advance;
      continue;
    }
    Glyph& g = items[c].glyph;
    g.advance += advance;
    if (!has_glyph[c]) {
      has_glyph[c] = true;
      g.glyph_id = info[i].codepoint;
      g.offset.x += static_cast<float>(pos[i].x_offset) * unit;
      g.offset.y -= static_cast<float>(pos[i].y_offset) * unit;
      if (right_to_left) drawn_at[c] = pen;
    }
    pen += advance;
  }
  if (right_to_left) {
    // Laid out right to left, each character's cell ends where the ones before it in the text
    // began; the offset carries the glyph from its cell to where the shaper drew it (a mark
    // over the letter it follows).
    float right = pen;
    for (std::size_t c = 0; c < count; ++c) {
      right -= items[c].glyph.advance;
      if (has_glyph[c]) items[c].glyph.offset.x += drawn_at[c] - right;
    }
  }
  for (std::size_t c = 0; c < count; ++c) {
    if (!has_glyph[c]) items[c].glyph.face = -1;
  }
  hb_buffer_destroy(buf);
}

// The script of each character for shaping: characters common to all scripts (spaces, digits,
// punctuation) and combining marks take the script around them.
std::vector<hb_script_t> shaping_scripts(std::u32string_view text) {
  hb_unicode_funcs_t* uni = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(text.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  for (std::size_t i = 0; i < text.size(); ++i) {
    hb_script_t s = hb_unicode_script(uni, text[i]);
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) s = last;
    scripts[i] = last = s;
  }
  // Leading common characters take the first real script.
  std::size_t first = 0;
  while (first < text.size() && scripts[first] == HB_SCRIPT_COMMON) ++first;
  for (std::size_t i = 0; i < first && first < text.size(); ++i) scripts[i] = scripts[first];
  return scripts;
}

// The box of one glyph's outline in points, around its origin; slanted as italics are drawn.
Rect glyph_ink(const FontFace& face, const Glyph& gl, bool italics) {
  std::optional<Rect> em = face.has_color() ? std::nullopt : face.ink(gl.glyph_id);
  if (!em) {
    // Colour pictures, and outlines the face cannot measure: the glyph's cell and half an em.
    em = Rect{{0, -face.ascent()}, {face.advance(gl.glyph_id), face.descent()}}.expand(0.5f);
  }
  if (!(em->min.x <= em->max.x)) return Rect::nothing();
  Rect box{{em->min.x * gl.font_size, em->min.y * gl.font_size},
           {em->max.x * gl.font_size, em->max.y * gl.font_size}};
  if (italics) {
    // Drawn with x shifted by -0.2 y: rightwards above the baseline.
    box.min.x -= 0.2f * std::max(box.max.y, 0.0f);
    box.max.x -= 0.2f * std::min(box.min.y, 0.0f);
  }
  return box;
}

// Where the galley's rows draw: each drawn glyph's outline, and the cells of glyphs whose
// section has a background or lines.
Rect ink_of(const Galley& g) {
  Rect ink = Rect::nothing();
  for (const Row& row : g.rows) {
    for (const Glyph& gl : row.glyphs) {
      const TextFormat* f = gl.section_index < g.job.sections.size()
                                ? &g.job.sections[gl.section_index].format
                                : nullptr;
      if (f && (f->background.a > 0 || !f->underline.is_empty() || !f->strikethrough.is_empty())) {
        const float line = std::max(f->underline.drawn_width(), f->strikethrough.drawn_width());
        ink = ink.union_with(Rect{
            {gl.x, row.rect.min.y},
            {gl.x + std::max(gl.advance, 0.0f),
             row.rect.max.y}}.expand(line));
      }
      if (gl.face < 0 || static_cast<std::size_t>(gl.face) >= g.faces.size()) continue;
      const Rect box = glyph_ink(*g.faces[static_cast<std::size_t>(gl.face)], gl, f && f->italics);
      if (!(box.min.x <= box.max.x)) continue;
      ink = ink.union_with(
          box.translate({gl.x + gl.offset.x, row.top() + gl.font_ascent + gl.offset.y}));
    }
  }
  return ink;
}

class Builder {
 public:
  Builder(const LayoutJob& job, const FaceChainLookup& chain_for,
          const FallbackFaceLookup& fallback)
      : job_(job), chain_for_(chain_for), fallback_(fallback) {}

  Galley build() {
    Galley galley;
    galley.job = job_;
    collect_items();
    break_rows();
    elide_if_needed(galley);
    finish(galley);
    return galley;
  }

 private:
  int face_index(const std::shared_ptr<const FontFace>& f) {
    auto [it, added] = face_ids_.try_emplace(f.get(), static_cast<int>(faces_.size()));
    if (added) faces_.push_back(f);
    return it->second;
  }

  // The characters of every section in turn: the text whose paragraphs get their bidi levels.
  std::vector<std::u32string> section_chars() const {
    std::vector<std::u32string> out;
    out.reserve(job_.sections.size());
    for (const LayoutSection& sec : job_.sections) {
      std::size_t begin = std::min(sec.byte_begin, job_.text.size());
      std::size_t end = std::clamp(sec.byte_end, begin, job_.text.size());
      out.push_back(utf8_to_u32(std::string_view(job_.text).substr(begin, end - begin)));
    }
    return out;
  }

  // Each character's level and its paragraph's; none when nothing reads right to left, which
  // leaves every level at 0 and the text in its own order.
  void find_levels(const std::vector<std::u32string>& sections) {
    std::u32string all;
    for (const auto& chars : sections) all += chars;
    if (!has_right_to_left(all)) return;
    levels_.assign(all.size(), 0);
    paragraph_levels_.assign(all.size(), 0);
    std::size_t start = 0;
    while (start <= all.size()) {
      std::size_t stop = job_.break_on_newline ? all.find(U'\n', start) : std::u32string::npos;
      if (stop == std::u32string::npos) stop = all.size();
      ParagraphLevels p = paragraph_levels(std::u32string_view(all).substr(start, stop - start));
      std::copy(p.levels.begin(), p.levels.end(),
                levels_.begin() + static_cast<std::ptrdiff_t>(start));
      // The line feed ends its paragraph at the paragraph's own level.
      const std::size_t through = std::min(stop + 1, all.size());
      for (std::size_t i = start; i < through; ++i) paragraph_levels_[i] = p.base;
      if (stop < all.size()) levels_[stop] = p.base;
      start = stop + 1;
    }
  }

  void collect_items() {
    const std::vector<std::u32string> all_sections = section_chars();
    find_levels(all_sections);
    const bool bidi = !levels_.empty();
    for (std::uint32_t s = 0; s < job_.sections.size(); ++s) {
      const LayoutSection& sec = job_.sections[s];
      const std::u32string& chars = all_sections[s];
      const Chain& family = chain_for_(sec.format.font_id.family);
      SectionFont sf = section_font(sec.format, family);
      // The family's faces, then any fallback faces its characters needed.
      Chain ch = family;
      fonts_.push_back(sf);
      std::size_t first = items_.size();
      // Which face of the chain draws each character (-1: none) and what it is shaped as.
      std::vector<int> face_of(chars.size(), -1);
      std::u32string shaped = chars;
      for (std::size_t i = 0; i < chars.size(); ++i) {
        Item it;
        char32_t c = chars[i];
        it.glyph.chr = c;
        it.glyph.section_index = s;
        it.glyph.font_ascent = sf.ascent;
        it.glyph.font_height = sf.height;
        it.glyph.font_size = sf.size;
        if (i == 0) it.leading = sec.leading_space;
        if (bidi) {
          it.glyph.bidi_level = levels_[items_.size()];
          it.paragraph_level = paragraph_levels_[items_.size()];
        }
        if (c == '\n' && job_.break_on_newline) {
          it.newline = true;
        } else if (c == '\t') {
          if (!ch.empty())
            it.glyph.advance = 4 * ch.front()->advance(ch.front()->glyph_index(' ')) * sf.size *
                               ch.front()->tweak().scale;
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
          // Control characters take no room.
        } else if (is_default_ignorable(c) && i > 0 && face_of[i - 1] >= 0) {
          face_of[i] = face_of[i - 1];
        } else {
          for (std::size_t f = 0; f < ch.size(); ++f) {
            if (ch[f]->glyph_index(c) != 0) {
              face_of[i] = static_cast<int>(f);
              break;
            }
          }
          if (face_of[i] < 0 && !is_default_ignorable(c) && !ch.empty() && fallback_) {
            if (auto face = fallback_(c)) {
              ch.push_back(std::move(face));
              face_of[i] = static_cast<int>(ch.size() - 1);
            }
          }
          if (face_of[i] < 0 && !is_default_ignorable(c) && !ch.empty()) {
            // No face has it: the first face's replacement mark stands in.
            face_of[i] = 0;
            shaped[i] = ch.front()->glyph_index(0xFFFD) != 0 ? U'\uFFFD' : U'?';
          }
        }
        items_.push_back(it);
      }
      // Shape each run of consecutive characters that share a face, and, in text with some right
      // to left, a level and a script.
      const std::vector<hb_script_t> scripts =
          bidi ? shaping_scripts(chars) : std::vector<hb_script_t>{};
      auto same_run = [&](std::size_t a, std::size_t b) {
        if (face_of[a] != face_of[b]) return false;
        if (!bidi) return true;
        return items_[first + a].glyph.bidi_level == items_[first + b].glyph.bidi_level &&
               scripts[a] == scripts[b];
      };
      std::size_t i = 0;
      while (i < chars.size()) {
        if (face_of[i] < 0) {
          ++i;
          continue;
        }
        std::size_t j = i + 1;
        while (j < chars.size() && same_run(i, j)) ++j;
        const auto& face = ch[face_of[i]];
        float em = sf.size * face->tweak().scale;
        int id = face_index(face);
        for (std::size_t k = i; k < j; ++k) {
          Glyph& g = items_[first + k].glyph;
          g.face = id;
          g.font_size = em;
          g.offset.y = face->tweak().y_offset_factor * sf.size + face->tweak().y_offset;
        }
        shape_run(*face, shaped, i, j, em, sec.format.as_written,
                  items_[first + i].glyph.right_to_left(), &items_[first + i]);
        i = j;
      }
      for (std::size_t k = first; k < items_.size(); ++k) {
        items_[k].glyph.advance += sec.format.extra_letter_spacing;
        if (items_[k].newline) items_[k].glyph.advance = 0;
      }
    }
  }

  struct PendingRow {
    std::vector<Glyph> glyphs;
    bool wrapped = false;
    bool ends_with_newline = false;
    std::uint32_t section = 0;  // for the height of an empty row
    float x = 0;                // pen position
    std::uint8_t paragraph_level = 0;
  };

  void finish_row(bool wrapped, bool newline) {
    row_.wrapped = wrapped;
    row_.ends_with_newline = newline;
    std::uint32_t next_section = row_.section;
    if (!row_.glyphs.empty()) next_section = row_.glyphs.back().section_index;
    rows_.push_back(std::move(row_));
    row_ = PendingRow{};
    row_.section = next_section;
  }

  // Index of the first glyph that moves to the next row when the current one is full.
  std::size_t break_point() const {
    if (job_.wrap.break_anywhere) return row_.glyphs.size();
    for (std::size_t i = row_.glyphs.size(); i-- > 0;) {
      if (is_white_space(row_.glyphs[i].chr)) return i + 1;
    }
    return row_.glyphs.size();
  }

  void place(const Item& it) {
    const float max_w = job_.wrap.max_width;
    for (;;) {
      float x = row_.x + it.leading;
      bool fits = !std::isfinite(max_w) || row_.glyphs.empty() || is_white_space(it.glyph.chr) ||
                  x + it.glyph.advance <= max_w + 1e-3f;
      if (fits) {
        Glyph g = it.glyph;
        g.x = x;
        row_.x = x + g.advance;
        row_.glyphs.push_back(g);
        return;
      }
      std::size_t k = break_point();
      std::vector<Glyph> tail(row_.glyphs.begin() + static_cast<std::ptrdiff_t>(k),
                              row_.glyphs.end());
      row_.glyphs.resize(k);
      finish_row(true, false);
      if (!tail.empty()) {
        float shift = tail.front().x;
        for (auto& g : tail) g.x -= shift;
        row_.x = tail.back().x + tail.back().advance;
        row_.section = tail.front().section_index;
        row_.glyphs = std::move(tail);
      }
    }
  }

  void break_rows() {
    if (!job_.sections.empty()) row_.section = 0;
    for (const Item& it : items_) {
      row_.paragraph_level = it.paragraph_level;
      if (it.newline) {
        row_.section = it.glyph.section_index;
        finish_row(false, true);
        continue;
      }
      place(it);
    }
    if (!job_.sections.empty()) finish_row(false, false);
  }

  static float row_width(const PendingRow& row) {
    std::size_t n = row.glyphs.size();
    if (row.wrapped) {
      while (n > 0 && is_white_space(row.glyphs[n - 1].chr)) --n;
    }
    return n == 0 ? 0.0f : row.glyphs[n - 1].x + row.glyphs[n - 1].advance;
  }

  void elide_if_needed(Galley& galley) {
    const auto max_rows = job_.wrap.max_rows;
    if (rows_.size() <= max_rows) return;
    galley.elided = true;
    rows_.resize(max_rows);
    if (rows_.empty()) return;
    PendingRow& last = rows_.back();
    last.ends_with_newline = false;
    last.wrapped = false;
    char32_t mark = job_.wrap.overflow_character;
    if (mark == 0) return;
    std::uint32_t sec = last.glyphs.empty() ? last.section : last.glyphs.back().section_index;
    Glyph overflow = overflow_glyph(mark, sec);
    overflow.bidi_level = last.paragraph_level;
    const float max_w = job_.wrap.max_width;
    auto trim_spaces = [&] {
      while (!last.glyphs.empty() && is_white_space(last.glyphs.back().chr)) last.glyphs.pop_back();
    };
    trim_spaces();
    while (!last.glyphs.empty() && std::isfinite(max_w) &&
           row_width(last) + overflow.advance > max_w + 1e-3f) {
      last.glyphs.pop_back();
      trim_spaces();
    }
    overflow.x = row_width(last);
    last.glyphs.push_back(overflow);
  }

  Glyph overflow_glyph(char32_t mark, std::uint32_t sec) {
    Glyph g;
    g.chr = mark;
    g.section_index = sec;
    if (sec >= fonts_.size()) return g;
    const SectionFont& sf = fonts_[sec];
    g.font_ascent = sf.ascent;
    g.font_height = sf.height;
    g.font_size = sf.size;
    for (const auto& face : *sf.chain) {
      std::uint32_t id = face->glyph_index(mark);
      if (id == 0) continue;
      float em = sf.size * face->tweak().scale;
      g.face = face_index(face);
      g.glyph_id = id;
      g.font_size = em;
      g.advance = face->advance(id) * em;
      g.offset.y = face->tweak().y_offset_factor * sf.size + face->tweak().y_offset;
      break;
    }
    g.advance += job_.sections[sec].format.extra_letter_spacing;
    return g;
  }

  // Moves a row's glyphs to where they show when some of them read right to left; the row keeps
  // them in the order of the text. The white space that a wrapped row ends with stays past its
  // end, as it does in left-to-right text. False when nothing moved.
  static bool show_in_visual_order(PendingRow& row) {
    auto& glyphs = row.glyphs;
    if (std::all_of(glyphs.begin(), glyphs.end(), [](const Glyph& g) { return g.bidi_level == 0; }))
      return false;
    std::size_t shown = glyphs.size();
    if (row.wrapped) {
      while (shown > 0 && is_white_space(glyphs[shown - 1].chr)) --shown;
    }
    // White space at the line's end and before a tab takes the paragraph's level, so that it
    // stays at the end whichever way the line reads.
    std::vector<std::uint8_t> levels(shown);
    bool at_end = true;
    for (std::size_t i = shown; i-- > 0;) {
      const char32_t c = glyphs[i].chr;
      if (c == '\t') at_end = true;
      levels[i] = at_end && is_white_space(c) ? row.paragraph_level : glyphs[i].bidi_level;
      if (!is_white_space(c)) at_end = false;
    }
    // The room before each glyph (a section's leading space) goes with it.
    std::vector<float> gap(glyphs.size());
    float end = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      gap[i] = glyphs[i].x - end;
      end = glyphs[i].x + glyphs[i].advance;
    }
    float x = 0;
    for (std::uint32_t i : visual_order(levels)) {
      x += gap[i];
      glyphs[i].x = x;
      glyphs[i].bidi_level = levels[i];
      x += glyphs[i].advance;
    }
    for (std::size_t i = shown; i < glyphs.size(); ++i) {
      x += gap[i];
      glyphs[i].x = x;
      glyphs[i].bidi_level = row.paragraph_level;
      x += glyphs[i].advance;
    }
    return true;
  }

  void finish(Galley& galley) {
    float width = 0;
    for (const auto& r : rows_) width = std::max(width, row_width(r));
    float top = 0;
    for (auto& pr : rows_) {
      Row row;
      float w = row_width(pr);
      float shift = job_.halign == Align::Center ? (width - w) * 0.5f
                    : job_.halign == Align::Max  ? width - w
                                                 : 0.0f;
      float height = 0;
      const bool reordered = show_in_visual_order(pr);
      for (auto& g : pr.glyphs) {
        g.x += shift;
        height = std::max(height, g.font_height);
      }
      if (pr.glyphs.empty() && pr.section < fonts_.size()) height = fonts_[pr.section].height;
      float left = pr.glyphs.empty() ? shift : pr.glyphs.front().x;
      if (reordered) {
        for (const auto& g : pr.glyphs) left = std::min(left, g.x);
      }
      row.rect = Rect{{left, top}, {shift + w, top + height}};
      row.rect.max.x = std::max(row.rect.max.x, left);
      row.glyphs = std::move(pr.glyphs);
      row.ends_with_newline = pr.ends_with_newline;
      row.right_to_left = (pr.paragraph_level & 1) != 0;
      top += height;
      galley.rows.push_back(std::move(row));
    }
    galley.rect = Rect{{0, 0}, {width, top}};
    galley.faces = std::move(faces_);
    galley.ink = ink_of(galley);
  }

  const LayoutJob& job_;
  const FaceChainLookup& chain_for_;
  const FallbackFaceLookup& fallback_;
  std::vector<Item> items_;
  // Per character of all sections; empty when all of the text reads left to right.
  std::vector<std::uint8_t> levels_, paragraph_levels_;
  std::vector<SectionFont> fonts_;
  std::vector<PendingRow> rows_;
  PendingRow row_;
  std::vector<std::shared_ptr<const FontFace>> faces_;
  std::map<const FontFace*, int> face_ids_;
};

}  // namespace

Galley layout_text(const LayoutJob& job, const FaceChainLookup& chain_for,
                   const FallbackFaceLookup& fallback) {
  return Builder(job, chain_for, fallback).build();
}

}  // namespace quill::gui
