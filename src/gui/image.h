#pragma once
// An image of straight (not premultiplied) RGBA pixels, 8 bits per channel, rows top to bottom.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill::gui {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4

  RgbaImage() = default;
  RgbaImage(int w, int h)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {}

  bool empty() const { return width <= 0 || height <= 0; }
  std::array<std::uint8_t, 4> pixel(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
};

}  // namespace quill::gui
