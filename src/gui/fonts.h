#pragma once
// The installed fonts of one GUI context: font definitions, parsed faces per family and a cache
// of laid-out text keyed by the layout job. Thread-safe; share it between a context and the
// painters of its frames.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/font_definitions.h"
#include "gui/galley.h"

namespace quill::gui {

class FontFace;

class Fonts {
 public:
  explicit Fonts(FontDefinitions definitions = FontDefinitions::builtin());

  // Replaces every font and family; later layouts use the new set. Fonts whose bytes do not
  // parse are left out of their families. A font is parsed when a text first needs it.
  void set_definitions(FontDefinitions definitions);
  FontDefinitions definitions() const;

  std::shared_ptr<const Galley> layout_job(const LayoutJob& job);
  // One section, wrapped at max_width.
  std::shared_ptr<const Galley> layout(std::string text, const FontId& font, Color32 color,
                                       float max_width);
  std::shared_ptr<const Galley> layout_no_wrap(std::string text, const FontId& font, Color32 color);

  // Height of one row of the family's first font at the size.
  float row_height(const FontId& font);
  // Advance of the character in the font (through the fallback chain), without kerning.
  float glyph_width(const FontId& font, char32_t c);
  // Whether any font of the family has a glyph for the character.
  bool has_glyph(const FontId& font, char32_t c);

  // The face of the font data registered under the name, parsed or not (asking does not parse
  // it); none for a name that is not registered.
  std::shared_ptr<const FontFace> face(const std::string& name) const;

  // Call once per frame: laid-out text not used since the previous call is dropped.
  void begin_pass();
  std::size_t cached_galleys() const;

  using Chain = std::vector<std::shared_ptr<const FontFace>>;

 private:
  const Chain& chain_locked(const FontFamily& family);
  // An unknown or empty family draws with the proportional one rather than with nothing.
  const Chain& resolved_chain_locked(const FontFamily& family);

  struct JobHash {
    std::size_t operator()(const LayoutJob& j) const { return hash_value(j); }
  };
  struct CacheEntry {
    std::shared_ptr<const Galley> galley;
    std::uint64_t last_used = 0;
  };

  mutable std::mutex mutex_;
  FontDefinitions definitions_;
  std::map<std::string, std::shared_ptr<const FontFace>> faces_;
  std::map<FontFamily, Chain> chains_;
  std::unordered_map<LayoutJob, CacheEntry, JobHash> cache_;
  std::uint64_t generation_ = 1;
};

}  // namespace quill::gui
