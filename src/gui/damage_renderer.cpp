/*
 * Keeps one picture up to date from frame to frame. paint() either redraws the whole canvas, or
 * finds the areas that differ from the previous frame, copies those from a cached picture of the
 * leading shapes and draws the remaining shapes over them. Pixels outside the damaged rectangles
 * are left as they are, so the buffer must still hold what the previous call painted.
 */
#include "gui/damage_renderer.h"

#include <utility>

#include "gui/coverage_blend.h"
#include "gui/shape_compare.h"

namespace quill::gui {
namespace {

std::size_t common_prefix(const std::vector<ClippedShape>& a, const std::vector<ClippedShape>& b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && same_clipped_shape(a[n], b[n])) ++n;
  return n;
}

}  // namespace

void DamageRenderer::build_base(const std::vector<ClippedShape>& shapes, std::size_t count) {
  base_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
  const std::vector<ClippedShape> first(shapes.begin(),
                                        shapes.begin() + static_cast<std::ptrdiff_t>(count));
  renderer_.paint(first, pixels_per_point_, base_.data(), width_, height_, width_ * 4, clear_);
  base_count_ = count;
}

PaintedArea DamageRenderer::paint(std::vector<ClippedShape> shapes, float ppp, std::uint8_t* argb32,
                                  int width, int height, int stride, Color32 clear) {
  const bool same_canvas = valid_ && argb32 == pixels_ && width == width_ && height == height_ &&
                           stride == stride_ && ppp == pixels_per_point_ && clear == clear_;
  PaintedArea painted;
  if (!same_canvas) {
    renderer_.paint(shapes, ppp, argb32, width, height, stride, clear);
    painted.whole = true;
    valid_ = true;
    pixels_ = argb32;
    width_ = width;
    height_ = height;
    stride_ = stride;
    pixels_per_point_ = ppp;
    clear_ = clear;
    // The base was painted for one size, scale and clear colour, so a whole repaint drops it;
    // build_base() later reads the fields stored just above.
    base_count_.reset();
    last_prefix_ = 0;
    previous_ = std::move(shapes);
    return painted;
  }
  const TileSet damage = frame_damage(previous_, shapes, ppp, width, height);
  const std::size_t prefix = common_prefix(previous_, shapes);
  if (!damage.empty()) {
    // A base is kept for a start of the list that held still over two frames in a row.
    const std::size_t wanted = prefix == last_prefix_ ? prefix : 0;
    // The base may hold only shapes that this frame shares with the last one. If it holds 40 and
    // the prefix falls to 10, it is rebuilt with none, just the clear colour; if the next frame is
    // damaged and shares 10 again, it is rebuilt with those 10.
    if (!base_count_ || *base_count_ > prefix || wanted > *base_count_) build_base(shapes, wanted);
    painted.rects = damage.rects();
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (const PixelRect& r : painted.rects) {
      copy_rect(base_.data(), row_bytes, argb32, static_cast<std::size_t>(stride), r);
    }
    if (scratch_size_ < base_.size()) {
      scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(base_.size());
      scratch_size_ = base_.size();
    }
    renderer_.paint_over(shapes, *base_count_, ppp, argb32, width, height, stride, painted.rects,
                         scratch_.get());
  }
  last_prefix_ = prefix;
  previous_ = std::move(shapes);
  return painted;
}

}  // namespace quill::gui
