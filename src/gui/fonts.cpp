/*
 * Resolves font families to chains of faces and lays out text with them, keeping the results for
 * reuse. A layout request is looked up by its job first; on a miss the text is laid out with the
 * family's chain, and with the system's fallback fonts for characters the chain lacks. One mutex
 * guards definitions, faces, chains and cache, and the methods ending in _locked expect it to be
 * held.
 */
#include "gui/fonts.h"

#include "gui/fallback_fonts.h"
#include "gui/font_face.h"
#include "gui/text_layout.h"

namespace quill::gui {
namespace {

// Guards memory when nobody calls begin_pass (a context run off-screen by hand, tests).
constexpr std::size_t kMaxCachedGalleys = 4096;

}  // namespace

Fonts::Fonts(FontDefinitions definitions) {
  set_definitions(std::move(definitions));
}

void Fonts::set_definitions(FontDefinitions definitions) {
  std::lock_guard lock(mutex_);
  // Faces of font data that did not change are kept, so re-installing the same set is cheap.
  std::map<std::string, std::shared_ptr<const FontFace>> old = std::move(faces_);
  faces_.clear();
  for (const auto& [name, data] : definitions.font_data) {
    auto prev = old.find(name);
    auto prev_data = definitions_.font_data.find(name);
    // Bytes are compared by address and length, not by content. This is sound because definitions_
    // still holds the old data here, so its address cannot have been reused; it must be replaced
    // only after the loop.
    if (prev != old.end() && prev_data != definitions_.font_data.end() &&
        prev_data->second.bytes().data() == data.bytes().data() &&
        prev_data->second.bytes().size() == data.bytes().size() &&
        prev_data->second.index == data.index && prev_data->second.tweak == data.tweak) {
      faces_[name] = prev->second;
    } else {
      faces_[name] = FontFace::load_when_used(data);
    }
  }
  definitions_ = std::move(definitions);
  // Chains and cached galleys were made from the old faces. Callers that still hold a galley keep
  // it through their shared pointer.
  chains_.clear();
  cache_.clear();
}

FontDefinitions Fonts::definitions() const {
  std::lock_guard lock(mutex_);
  return definitions_;
}

// The returned reference stays valid while other families are added, since a std::map does not
// move its entries, but set_definitions() ends it. An empty chain is remembered as well.
const Fonts::Chain& Fonts::chain_locked(const FontFamily& family) {
  auto it = chains_.find(family);
  if (it != chains_.end()) return it->second;
  Chain chain;
  auto fam = definitions_.families.find(family);
  if (fam != definitions_.families.end()) {
    for (const auto& name : fam->second) {
      auto face = faces_.find(name);
      if (face != faces_.end()) chain.push_back(face->second);
    }
  }
  // The first face gives the family its row metrics and its replacement mark, so it is parsed
  // now, and left out when it is no font. The others are parsed when a character first falls
  // through to them; one that is no font then has no glyphs, as if it were left out.
  while (!chain.empty() && !chain.front()->is_font()) chain.erase(chain.begin());
  return chains_.emplace(family, std::move(chain)).first->second;
}

const Fonts::Chain& Fonts::resolved_chain_locked(const FontFamily& family) {
  const Chain& chain = chain_locked(family);
  // The result can still be empty when the proportional family has no usable font, so callers must
  // handle that.
  if (!chain.empty() || family.kind == FontFamily::Kind::Proportional) return chain;
  return chain_locked(FontFamily::proportional());
}

std::shared_ptr<const Galley> Fonts::layout_job(const LayoutJob& job) {
  std::lock_guard lock(mutex_);
  auto it = cache_.find(job);
  if (it != cache_.end()) {
    it->second.last_used = generation_;
    return it->second.galley;
  }
  if (cache_.size() >= kMaxCachedGalleys) cache_.clear();
  // The mutex is held and not recursive, so the callback has to use the _locked lookup; calling a
  // public method of this class from it would deadlock.
  auto galley = std::make_shared<const Galley>(layout_text(
      job, [this](const FontFamily& f) -> const Chain& { return resolved_chain_locked(f); },
      [](char32_t c) { return FallbackFonts::system().face_for(c); }));
  cache_.emplace(job, CacheEntry{galley, generation_});
  return galley;
}

std::shared_ptr<const Galley> Fonts::layout(std::string text, const FontId& font, Color32 color,
                                            float max_width) {
  return layout_job(LayoutJob::simple(std::move(text), font, color, max_width));
}

std::shared_ptr<const Galley> Fonts::layout_no_wrap(std::string text, const FontId& font,
                                                    Color32 color) {
  return layout_job(LayoutJob::simple(std::move(text), font, color));
}

float Fonts::row_height(const FontId& font) {
  std::lock_guard lock(mutex_);
  const Chain& chain = resolved_chain_locked(font.family);
  if (chain.empty()) return font.size;
  const FontFace& f = *chain.front();
  // The metrics are in em: ascent 0.9, descent 0.25 and no gap at size 20 and scale 1 give a row
  // of 23.
  return (f.ascent() + f.descent() + f.line_gap()) * font.size * f.tweak().scale;
}

// Takes the first face in the chain with a glyph, as glyph 0 means none. The system's fallback
// fonts are not asked, so a character found only there has width 0 here.
float Fonts::glyph_width(const FontId& font, char32_t c) {
  std::lock_guard lock(mutex_);
  for (const auto& face : resolved_chain_locked(font.family)) {
    std::uint32_t id = face->glyph_index(c);
    if (id != 0) return face->advance(id) * font.size * face->tweak().scale;
  }
  return 0;
}

bool Fonts::has_glyph(const FontId& font, char32_t c) {
  std::lock_guard lock(mutex_);
  for (const auto& face : resolved_chain_locked(font.family)) {
    if (face->glyph_index(c) != 0) return true;
  }
  return false;
}

std::shared_ptr<const FontFace> Fonts::face(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = faces_.find(name);
  return it != faces_.end() ? it->second : nullptr;
}

void Fonts::begin_pass() {
  std::lock_guard lock(mutex_);
  // Erasing comes before the increment. At generation 5, entries stamped 4 go and those stamped 5
  // stay for one more pass; with the order reversed, every entry would be dropped.
  std::erase_if(cache_, [this](const auto& kv) { return kv.second.last_used < generation_; });
  ++generation_;
}

std::size_t Fonts::cached_galleys() const {
  std::lock_guard lock(mutex_);
  return cache_.size();
}

}  // namespace quill::gui
