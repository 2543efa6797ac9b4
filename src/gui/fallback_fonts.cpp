#include "gui/fallback_fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <optional>

#include "gui/font_definitions.h"
#include "gui/font_face.h"

namespace quill::gui {
namespace {

// Larger files are not taken: the biggest CJK collections are about 30 MB.
constexpr std::uint64_t kMaxFontFileBytes = 64 << 20;
// A bound on the per-character answers kept; a text in many scripts starts over.
constexpr std::size_t kMaxCharacters = 8192;

// The file and face index of the font fontconfig picks for the character in a sans-serif text.
std::optional<std::pair<std::string, int>> match(char32_t c) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, static_cast<FcChar32>(c));
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  std::optional<std::pair<std::string, int>> out;
  if (found) {
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    // The best match need not have the character when no installed font has it.
    if (FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch &&
        FcCharSetHasChar(has, static_cast<FcChar32>(c)) &&
        FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
      if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      out.emplace(reinterpret_cast<const char*>(file), index & 0xFFFF);
    }
    FcPatternDestroy(found);
  }
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return out;
}

}  // namespace

std::shared_ptr<const FontFace> FallbackFonts::match_and_load(char32_t c) {
  auto file = match(c);
  if (!file) return nullptr;
  auto [at, added] = by_file_.try_emplace(*file);
  if (added) {
    if (auto data = FontData::map_file(file->first, kMaxFontFileBytes)) {
      data->index = static_cast<std::uint32_t>(file->second);
      at->second = FontFace::load(*data);
    }
    if (at->second) loaded_.push_back(at->second);
  }
  if (at->second && at->second->glyph_index(c) == 0) return nullptr;
  return at->second;
}

std::shared_ptr<const FontFace> FallbackFonts::face_for(char32_t c) {
  std::lock_guard lock(mutex_);
  auto known = by_char_.find(c);
  if (known != by_char_.end()) return known->second;
  if (by_char_.size() >= kMaxCharacters) by_char_.clear();
  std::shared_ptr<const FontFace> face;
  for (const auto& f : loaded_) {
    if (f->glyph_index(c) != 0) {
      face = f;
      break;
    }
  }
  if (!face) face = match_and_load(c);
  by_char_.emplace(c, face);
  return face;
}

FallbackFonts& FallbackFonts::system() {
  static FallbackFonts* fonts = new FallbackFonts();  // never destroyed: faces outlive exit
  return *fonts;
}

}  // namespace quill::gui
