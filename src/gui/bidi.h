#pragma once
// Right-to-left text: embedding levels of a paragraph by the Unicode bidirectional algorithm, and
// the visual order of one line's characters from their levels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill::gui {

// Whether the text holds a character that can start right-to-left text (Hebrew, Arabic and the
// other right-to-left scripts, or a right-to-left mark, embedding, override or isolate). Text
// without one is laid out left to right as it stands.
bool has_right_to_left(std::u32string_view text);

struct ParagraphLevels {
  // One level per character: even left to right, odd right to left.
  std::vector<std::uint8_t> levels;
  // The paragraph's own level, from its first strong character (0 when it has none).
  std::uint8_t base = 0;
};

// Outside text (a name someone wrote) for setting into the program's own words: wrapped in a
// first-strong isolate, so that its direction and any direction marks in it reach none of the
// words around it. Isolates it leaves open are closed and stray closings dropped, so that it
// cannot close the wrapper early. Text with nothing that reads right to left and no direction
// marks is returned as it is.
std::string isolate_outside_text(std::string_view text);

// The levels of one paragraph (no line feeds inside).
ParagraphLevels paragraph_levels(std::u32string_view paragraph);

// The order in which a line's characters show, from left to right, as indices into `levels`:
// every run at or above each odd level is reversed, from the highest level down.
std::vector<std::uint32_t> visual_order(std::span<const std::uint8_t> levels);

}  // namespace quill::gui
