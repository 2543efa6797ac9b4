/*
 * Answers layout's questions about a font through HarfBuzz and hands Cairo a separate FreeType
 * face for drawing. The first metric or glyph query runs parse(), which fills the HarfBuzz font
 * and the em metrics once; cairo_face() opens its own FreeType face, also once. Both read the
 * bytes held by data_ in place, so those bytes must outlive every handle made from them. Making
 * and dropping FreeType faces goes through one process-wide lock.
 */
#include "gui/font_face.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <mutex>

namespace quill::gui {
namespace {

// FreeType's library object is not thread-safe for making and dropping faces.
std::mutex& ft_mutex() {
  static std::mutex m;
  return m;
}

FT_Library ft_library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// FreeType reads the bytes in place, so the caller keeps them alive until done_ft_face(). Null
// stands for empty bytes, a failed parse or a face without glyphs.
FT_Face new_ft_face(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  if (bytes.empty()) return nullptr;
  std::lock_guard lock(ft_mutex());
  FT_Library lib = ft_library();
  if (!lib) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()),
                         static_cast<FT_Long>(index), &face) != 0) {
    return nullptr;
  }
  if (face->num_glyphs <= 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

void done_ft_face(FT_Face face) {
  std::lock_guard lock(ft_mutex());
  FT_Done_Face(face);
}

// Keeps the FreeType face and the bytes under it alive for as long as Cairo holds the face.
struct CairoFaceOwner {
  FT_Face face;
  FontData data;
};

const cairo_user_data_key_t kOwnerKey{};

void destroy_owner(void* p) {
  auto* owner = static_cast<CairoFaceOwner*>(p);
  // The FreeType face goes first, because it still points into the bytes that deleting the owner
  // may release.
  done_ft_face(owner->face);
  delete owner;
}

}  // namespace

bool is_font(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  FT_Face face = new_ft_face(bytes, index);
  if (!face) return false;
  done_ft_face(face);
  return true;
}

std::shared_ptr<FontFace> FontFace::load(const FontData& data) {
  auto f = load_when_used(data);
  if (!f->is_font()) return nullptr;
  return f;
}

std::shared_ptr<FontFace> FontFace::load_when_used(const FontData& data) {
  std::shared_ptr<FontFace> f(new FontFace());
  f->data_ = data;
  return f;
}

void FontFace::parse() const {
  std::lock_guard lock(parse_mutex_);
  // Another thread may have finished parsing while this one waited. The mutex already orders the
  // two, so a relaxed load is enough.
  if (parsed_.load(std::memory_order_relaxed)) return;
  if (FT_Face ft = new_ft_face(data_.bytes(), data_.index)) {
    has_color_ = FT_HAS_COLOR(ft);
    done_ft_face(ft);
    auto bytes = data_.bytes();
    // No copy and no destroy callback: data_ owns the bytes, and the destructor drops the HarfBuzz
    // font before data_ goes. The destroy calls below release only local references, as the font
    // keeps its face and the face its blob.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, data_.index);
    hb_blob_destroy(blob);
    unsigned upem = hb_face_get_upem(face);
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    // Positions come back in font units.
    hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
    hb_font_make_immutable(font);
    upem_ = static_cast<float>(upem > 0 ? upem : 1000);
    // HarfBuzz reads hhea/OS2 itself, so bitmap-only faces (colour emoji) report real metrics.
    hb_font_extents_t ext{};
    if (hb_font_get_h_extents(font, &ext) && ext.ascender > 0) {
      ascent_ = static_cast<float>(ext.ascender) / upem_;
      // HarfBuzz gives the descender as negative below the baseline: -500 at 2000 units per em
      // becomes a descent of 0.25.
      descent_ = static_cast<float>(-ext.descender) / upem_;
      line_gap_ = static_cast<float>(ext.line_gap) / upem_;
    }
    hb_font_ = font;
  }
  // Stored last, with release order, so that a thread seeing true in parsed() also sees the fields
  // above. It is set after a failure too: bad bytes are tried once and the default metrics stay.
  parsed_.store(true, std::memory_order_release);
}

FontFace::~FontFace() {
  if (cairo_face_) cairo_font_face_destroy(cairo_face_);
  if (hb_font_) hb_font_destroy(hb_font_);
}

std::uint32_t FontFace::glyph_index(char32_t c) const {
  hb_font_t* font = hb_font();
  hb_codepoint_t g = 0;
  if (!font || !hb_font_get_nominal_glyph(font, c, &g)) return 0;
  return g;
}

float FontFace::advance(std::uint32_t glyph) const {
  hb_font_t* font = hb_font();
  if (!font) return 0;
  return static_cast<float>(hb_font_get_glyph_h_advance(font, glyph)) / upem_;
}

std::optional<Rect> FontFace::ink(std::uint32_t glyph) const {
  hb_font_t* font = hb_font();
  hb_glyph_extents_t e{};
  if (!font || !hb_font_get_glyph_extents(font, glyph, &e)) return std::nullopt;
  if (e.width == 0 || e.height == 0) return Rect::nothing();
  // HarfBuzz measures y up from the baseline, with a negative height.
  const float x0 = static_cast<float>(e.x_bearing), x1 = x0 + static_cast<float>(e.width);
  const float top = static_cast<float>(e.y_bearing), bottom = top + static_cast<float>(e.height);
  // The y axis is flipped to point down. At 1000 units per em, a y_bearing of 700 and a height of
  // -900 give top 700 and bottom -200, hence a box from -0.7 to 0.2.
  return Rect{{std::min(x0, x1) / upem_, -std::max(top, bottom) / upem_},
              {std::max(x0, x1) / upem_, -std::min(top, bottom) / upem_}};
}

_cairo_font_face* FontFace::cairo_face() const {
  // A failure also counts as the one call, so the result then stays null and is not tried again.
  std::call_once(cairo_once_, [this] {
    FT_Face ft = new_ft_face(data_.bytes(), data_.index);
    if (!ft) return;
    int flags = FT_LOAD_NO_HINTING;
#ifdef FT_LOAD_COLOR
    if (FT_HAS_COLOR(ft)) flags |= FT_LOAD_COLOR;
#endif
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(ft, flags);
    // The owner's copy of data_ shares the bytes, so Cairo can go on drawing after this FontFace
    // is gone.
    auto* owner = new CairoFaceOwner{ft, data_};
    // When Cairo does not take the owner, its callback will not run; the owner is destroyed by
    // hand, after the Cairo face that uses its FreeType face.
    if (cairo_font_face_set_user_data(cf, &kOwnerKey, owner, destroy_owner) !=
        CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cf);
      destroy_owner(owner);
      return;
    }
    cairo_face_ = cf;
  });
  return cairo_face_;
}

}  // namespace quill::gui
