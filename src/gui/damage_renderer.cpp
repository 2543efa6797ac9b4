#include "gui/damage_renderer.h"

#include <cstring>
#include <utility>

namespace quill::gui {

PaintedArea DamageRenderer::paint(std::vector<ClippedShape> shapes, float ppp, std::uint8_t* argb32,
                                  int width, int height, int stride, Color32 clear) {
  const bool same_canvas = valid_ && argb32 == pixels_ && width == width_ && height == height_ &&
                           stride == stride_ && ppp == pixels_per_point_ && clear == clear_;
  PaintedArea painted;
  if (same_canvas) {
    DamageRegion damage = frame_damage(previous_, shapes, ppp, width, height);
    const double canvas = static_cast<double>(width) * height;
    if (static_cast<double>(damage.area()) <= kWholeRepaintShare * canvas) {
      // The damage is painted on a scratch picture of the same size, then copied.
      const std::size_t scratch_stride = static_cast<std::size_t>(width) * 4;
      scratch_.resize(scratch_stride * static_cast<std::size_t>(height));
      renderer_.paint_region(shapes, ppp, scratch_.data(), width, height,
                             static_cast<int>(scratch_stride), clear, damage.rects());
      for (const PixelRect& r : damage.rects()) {
        const std::size_t bytes = static_cast<std::size_t>(r.x1 - r.x0) * 4;
        for (int y = r.y0; y < r.y1; ++y) {
          std::memcpy(argb32 + static_cast<std::ptrdiff_t>(y) * stride + r.x0 * 4,
                      scratch_.data() + static_cast<std::size_t>(y) * scratch_stride +
                          static_cast<std::size_t>(r.x0) * 4,
                      bytes);
        }
      }
      painted.rects = damage.rects();
    } else {
      painted.whole = true;
    }
  } else {
    painted.whole = true;
  }
  if (painted.whole) renderer_.paint(shapes, ppp, argb32, width, height, stride, clear);
  previous_ = std::move(shapes);
  valid_ = true;
  pixels_ = argb32;
  width_ = width;
  height_ = height;
  stride_ = stride;
  pixels_per_point_ = ppp;
  clear_ = clear;
  return painted;
}

}  // namespace quill::gui
