#pragma once
// Font files compiled into the binary from the system's font packages at build time.
#include <cstdint>
#include <span>

namespace quill::gui {

enum class BuiltinFont { Light, Monospace, Emoji };

std::span<const std::uint8_t> builtin_font_bytes(BuiltinFont font);

}  // namespace quill::gui
