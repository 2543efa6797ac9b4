#pragma once
// The program's three icons, PNG files compiled into the binary (assets/icons).
#include <cstdint>
#include <span>

namespace quill {

// 512 × 512: the window's icon.
std::span<const std::uint8_t> window_icon_png();
// 256 × 256: the About page's picture.
std::span<const std::uint8_t> about_icon_png();
// 88 × 88: the tray's icon.
std::span<const std::uint8_t> tray_icon_png();

}  // namespace quill
