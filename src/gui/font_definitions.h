#pragma once
// Which font files the toolkit knows and which families list them, in fallback order.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gui/galley.h"

namespace quill::gui {

// Per-font adjustments: a size factor and a vertical shift (a fraction of the size plus points).
struct FontTweak {
  float scale = 1.0f;
  float y_offset_factor = 0.0f;
  float y_offset = 0.0f;
  friend bool operator==(const FontTweak&, const FontTweak&) = default;
};

// The bytes of a font file (or collection) and which face of it to use. Copies share the bytes.
class FontData {
 public:
  FontData() = default;
  // Bytes that live as long as the program (the built-in fonts).
  static FontData from_static(std::span<const std::uint8_t> bytes);
  static FontData from_owned(std::vector<std::uint8_t> bytes);
  // Bytes kept valid by `owner` (a mapped file) for as long as any copy lives.
  static FontData from_shared(std::shared_ptr<const void> owner,
                              std::span<const std::uint8_t> bytes);
  // The whole file mapped read-only, unmapped when the last copy goes: only the pages a face
  // reads become resident. None when the file cannot be opened, is not a regular file, is empty
  // or is larger than max_bytes, or when `accept` (if given) refuses its bytes; the pages that
  // `accept` read are given back, to be read again only if a face needs them.
  static std::optional<FontData> map_file(
      const std::string& path, std::uint64_t max_bytes,
      const std::function<bool(std::span<const std::uint8_t>)>& accept = {});

  std::span<const std::uint8_t> bytes() const { return bytes_; }

  std::uint32_t index = 0;
  FontTweak tweak;

 private:
  std::shared_ptr<const void> owned_;
  std::span<const std::uint8_t> bytes_;
};

struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  std::map<FontFamily, std::vector<std::string>> families;

  // The toolkit's built-in fonts: a light proportional face, a monospace face and an emoji face.
  // proportional = light, monospace, emoji; monospace = monospace, light, emoji.
  static FontDefinitions builtin();
};

// Names under which builtin() registers its fonts.
inline constexpr const char* kBuiltinLightFont = "Inter-Light";
inline constexpr const char* kBuiltinMonospaceFont = "DejaVuSansMono";
inline constexpr const char* kBuiltinEmojiFont = "NotoColorEmoji";

}  // namespace quill::gui
