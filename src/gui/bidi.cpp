/*
 * Prepares text that may run right to left. A cheap scan of code point ranges tells whether such
 * text is present, FriBidi assigns each character of a paragraph its embedding level, and a line's
 * levels are then turned into a left-to-right display order. Text from outside is wrapped
 * separately, so that its direction stays inside it.
 */
#include "gui/bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

#include "gui/galley.h"

namespace quill::gui {

bool has_right_to_left(std::u32string_view text) {
  for (char32_t c : text) {
    if (c < 0x590) continue;
    if (c <= 0x8FF || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
        (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F ||
        c == 0x202B || c == 0x202E || c == 0x2067) {
      return true;
    }
  }
  return false;
}

std::string isolate_outside_text(std::string_view text) {
  constexpr char32_t kFirstStrongIsolate = 0x2068, kPopDirectionalIsolate = 0x2069;
  const std::u32string chars = utf8_to_u32(text);
  auto is_direction_mark = [](char32_t c) {
    return c == 0x61C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
  };
  if (!has_right_to_left(chars) && std::none_of(chars.begin(), chars.end(), is_direction_mark)) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size() + 12);
  append_utf8(out, kFirstStrongIsolate);
  // Counts the isolates opened within the text. For A, a closing, B, an opening, C, the stray
  // closing is dropped and the result is wrapper, A, B, opening, C, closing, closing. Embeddings
  // and overrides need no count, because closing the isolate around them ends them too.
  std::size_t open = 0;
  for (char32_t c : chars) {
    if (c >= 0x2066 && c <= 0x2068) {
      ++open;
    } else if (c == kPopDirectionalIsolate) {
      if (open == 0) continue;
      --open;
    }
    append_utf8(out, c);
  }
  for (; open > 0; --open) append_utf8(out, kPopDirectionalIsolate);
  append_utf8(out, kPopDirectionalIsolate);
  return out;
}

ParagraphLevels paragraph_levels(std::u32string_view paragraph) {
  ParagraphLevels out;
  out.levels.assign(paragraph.size(), 0);
  if (paragraph.empty()) return out;
  const auto n = static_cast<FriBidiStrIndex>(paragraph.size());
  static_assert(sizeof(FriBidiChar) == sizeof(char32_t));
  const auto* chars = reinterpret_cast<const FriBidiChar*>(paragraph.data());
  std::vector<FriBidiCharType> types(paragraph.size());
  std::vector<FriBidiBracketType> brackets(paragraph.size());
  std::vector<FriBidiLevel> levels(paragraph.size());
  fribidi_get_bidi_types(chars, n, types.data());
  fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
  // Asks for the direction to be found from the text; the call below writes the resolved one back.
  FriBidiParType dir = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &dir, levels.data()) ==
      0) {
    return out;  // out of memory: left to right as it stands
  }
  out.base = FRIBIDI_IS_RTL(dir) ? 1 : 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // A negative level would become a large unsigned one, so it is raised to 0.
    out.levels[i] = static_cast<std::uint8_t>(std::max<FriBidiLevel>(levels[i], 0));
  }
  return out;
}

std::vector<std::uint32_t> visual_order(std::span<const std::uint8_t> levels) {
  std::vector<std::uint32_t> order(levels.size());
  std::iota(order.begin(), order.end(), 0u);
  if (levels.empty()) return order;
  const std::uint8_t highest = *std::max_element(levels.begin(), levels.end());
  // Stays 255 when no level is odd, so the loop below does not run and the order is left as it is.
  std::uint8_t lowest_odd = 255;
  for (std::uint8_t l : levels) {
    if (l % 2 == 1) lowest_odd = std::min(lowest_odd, l);
  }
  // Levels 0 1 1 2 2 0 start as 0 1 2 3 4 5. Level 2 reverses the fourth and fifth places, giving
  // 0 1 2 4 3 5, and level 1 then reverses the second to fifth, giving 0 3 4 2 1 5.
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    std::size_t i = 0;
    while (i < levels.size()) {
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < levels.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return order;
}

}  // namespace quill::gui
