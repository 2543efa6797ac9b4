#pragma once
// What the picture reader child answers its parent on its standard output, and the parent's
// check of it. Either "QPS1", the square's side (4 bytes, little-endian) and its straight RGBA
// pixels, or "QPE1", the length of a sentence (4 bytes) and the decoder's sentence of why not.
// Nothing may follow.
#include <optional>
#include <string>
#include <string_view>

#include "gui/image.h"
#include "pictures/picture_decode.h"
#include "records/result.h"

namespace quill::pictures {

// The longest sentence of refusal a reader may send.
inline constexpr std::size_t kMaxRefusalBytes = 512;

std::string square_answer(const gui::RgbaImage& square);
std::string refusal_answer(std::string_view why);

// The most bytes an answer for `target` can take.
std::size_t longest_answer(const SquareTarget& target);

// The square or the reader's refusal; nothing when the answer is not one a reader for `target`
// writes (a wrong header, a side outside the target, a length that does not match).
std::optional<Result<gui::RgbaImage>> parse_answer(std::string_view answer,
                                                   const SquareTarget& target);

}  // namespace quill::pictures
