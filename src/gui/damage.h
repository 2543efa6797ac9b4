#pragma once
// The pixels that differ between two frames' shape lists: the reach of every shape that was
// removed, added or changed, as a few pixel rectangles.
#include <cstdint>
#include <vector>

#include "gui/shape.h"

namespace quill::gui {

// Whole pixels [x0, x1) × [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool is_empty() const { return x1 <= x0 || y1 <= y0; }
  std::int64_t area() const {
    return is_empty() ? 0 : static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
  }
  bool intersects(const PixelRect& o) const {
    return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
  PixelRect union_with(const PixelRect& o) const;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The pixels of a width × height canvas that the clip rectangle lets through, rounded to whole
// pixels as the renderer clips.
PixelRect clip_pixels(const Rect& clip, float pixels_per_point, int width, int height);

// The pixels a clipped shape can touch on the canvas, anti-aliasing included; empty when none.
PixelRect reach_pixels(const ClippedShape& shape, float pixels_per_point, int width, int height);

// Pixel rectangles that may overlap as they are added, kept as a few disjoint ones.
class DamageRegion {
 public:
  void add(const PixelRect& r);
  // Merges the rectangles until they are disjoint and at most `max_rects`.
  const std::vector<PixelRect>& simplify(std::size_t max_rects = 8);
  const std::vector<PixelRect>& rects() const { return rects_; }
  std::int64_t area() const;
  bool empty() const { return rects_.empty(); }

 private:
  std::vector<PixelRect> rects_;
};

// The pixels where `before` and `after`, painted on the same canvas, can differ. Shapes are
// matched in paint order, so a pixel outside the region sees the same shapes in the same order
// in both frames.
DamageRegion frame_damage(const std::vector<ClippedShape>& before,
                          const std::vector<ClippedShape>& after, float pixels_per_point, int width,
                          int height);

}  // namespace quill::gui
