#pragma once
// Faces for characters that no font of a family has (Chinese, Japanese or Korean names, rare
// scripts): the system's own choice through fontconfig. Thread-safe.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
  // Asks fontconfig; loads the face it names unless loaded before. Called with the lock held.
  std::shared_ptr<const FontFace> match_and_load(char32_t c);

  std::mutex mutex_;
  // Answers per character, also the negative ones, so fontconfig is asked once per character.
  std::map<char32_t, std::shared_ptr<const FontFace>> by_char_;
  // Faces by file and face index: a face serves every character it has.
  std::map<std::pair<std::string, int>, std::shared_ptr<const FontFace>> by_file_;
  // The faces loaded so far, in the order they were: asked first for a new character, so that a
  // long Chinese text asks fontconfig once rather than once per character.
  std::vector<std::shared_ptr<const FontFace>> loaded_;
};

}  // namespace quill::gui
