#pragma once
// What a picture's first bytes say without a decoder: its format, and for the common layouts its
// size. The program checks this itself before it starts a reader child, so that a picture its
// header already rules out costs no process.
#include <optional>
#include <string>
#include <string_view>

namespace quill::pictures {

enum class PictureFormat { Unknown, Png, Jpeg, Webp, Tiff };

PictureFormat format_of(std::string_view bytes);

// Why the picture is refused from its header alone (an unknown format, a size over the bounds),
// in the decoders' words; nothing when the header passes or says too little (the reader decides).
std::optional<std::string> header_refusal(std::string_view bytes);

}  // namespace quill::pictures
