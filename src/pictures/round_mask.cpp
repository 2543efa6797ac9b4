/*
 * Fades a picture's alpha out along its inscribed circle, one pixel at a time, and stores the
 * result premultiplied.
 */
#include "pictures/round_mask.h"

#include <algorithm>
#include <cmath>

#include "gui/color.h"

namespace quill::pictures {

gui::ColorImage round_masked(const gui::RgbaImage& picture) {
  gui::ColorImage out;
  out.width = picture.width;
  out.height = picture.height;
  out.pixels.resize(static_cast<std::size_t>(picture.width) *
                    static_cast<std::size_t>(picture.height));
  const float cx = static_cast<float>(picture.width) / 2.0f;
  const float cy = static_cast<float>(picture.height) / 2.0f;
  const float radius = std::min(cx, cy);
  const std::uint8_t* p = picture.pixels.data();
  gui::Color32* o = out.pixels.data();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x, p += 4, ++o) {
      const float d =
          std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      // Coverage falls from 1 to 0 over the one pixel around the edge, measured from pixel
      // centres. In a 4 x 4 picture the corner's centre is 2.12 from the middle, so with radius 2
      // it keeps 0.38, and an alpha of 255 becomes 97.
      const float coverage = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
      const auto alpha =
          static_cast<std::uint8_t>(std::clamp(std::round(p[3] * coverage), 0.0f, 255.0f));
      *o = gui::Color32::from_rgba_unmultiplied(p[0], p[1], p[2], alpha);
    }
  }
  return out;
}

}  // namespace quill::pictures
