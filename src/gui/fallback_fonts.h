#pragma once
// Faces for characters that no font of a family has (Chinese, Japanese or Korean names, rare
// scripts): the system's own choice through fontconfig. Thread-safe.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quill::gui {

class FontFace;

class FallbackFonts {
 public:
  FallbackFonts() = default;
  FallbackFonts(const FallbackFonts&) = delete;
  FallbackFonts& operator=(const FallbackFonts&) = delete;

  // A face of the system's fonts that has a glyph for `c`; null when none has.
  std::shared_ptr<const FontFace> face_for(char32_t c);

  // One per process: every context shares the faces it found.
  static FallbackFonts& system();

 private:
  std::mutex mutex_;
  // Answers per character, also the negative ones, so fontconfig is asked once per character.
  std::map<char32_t, std::shared_ptr<const FontFace>> by_char_;
  // Faces by file and face index: a face serves every character it has.
  std::map<std::pair<std::string, int>, std::shared_ptr<const FontFace>> by_file_;
};

}  // namespace quill::gui
