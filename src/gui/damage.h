#pragma once
// The pixels that differ between two frames' shape lists, as a set of the canvas's square tiles:
// fine enough to follow a long outline, coarse enough to stay a few rectangles.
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
  // The pixels both hold; the empty rectangle when they share none.
  PixelRect intersection(const PixelRect& o) const {
    const PixelRect r{x0 > o.x0 ? x0 : o.x0, y0 > o.y0 ? y0 : o.y0, x1 < o.x1 ? x1 : o.x1,
                      y1 < o.y1 ? y1 : o.y1};
    return r.is_empty() ? PixelRect{} : r;
  }
  // The smallest rectangle holding both; an empty one adds nothing.
  PixelRect united(const PixelRect& o) const {
    if (is_empty()) return o;
    if (o.is_empty()) return *this;
    return {x0 < o.x0 ? x0 : o.x0, y0 < o.y0 ? y0 : o.y0, x1 > o.x1 ? x1 : o.x1,
            y1 > o.y1 ? y1 : o.y1};
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The pixels of a width × height canvas that the clip rectangle lets through, rounded to whole
// pixels as the renderer clips.
PixelRect clip_pixels(const Rect& clip, float pixels_per_point, int width, int height);

// The pixels a clipped shape can touch on the canvas, anti-aliasing included; empty when none.
PixelRect reach_pixels(const ClippedShape& shape, float pixels_per_point, int width, int height);

// Whether the clipped shape can touch any of the rectangles, whose union box is `bounds` (most
// shapes of a frame fall outside it); a long outline is followed segment by segment, not judged
// by its box.
bool reaches_any(const ClippedShape& shape, float pixels_per_point, int width, int height,
                 const std::vector<PixelRect>& rects, const PixelRect& bounds);

// A set of the canvas's tiles.
class TileSet {
 public:
  // Tiles are this many pixels square (those on the right and bottom edges may be smaller).
  static constexpr int kTileSize = 16;

  TileSet(int width, int height);
  static TileSet all(int width, int height);

  // Every tile the rectangle touches.
  void add(const PixelRect& r);
  // Every tile the shape can touch; a long outline marks the tiles along it, not its whole box.
  void add_shape(const ClippedShape& shape, float pixels_per_point);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  bool contains(int column, int row) const {
    return tiles_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
  }
  PixelRect tile(int column, int row) const;
  bool empty() const { return count_ == 0; }
  std::int64_t area() const;
  // The tiles as rectangles: runs of neighbours along each row of tiles.
  std::vector<PixelRect> rects() const;

 private:
  int width_, height_, columns_, rows_;
  std::vector<bool> tiles_;
  std::size_t count_ = 0;
};

// The tiles where `before` and `after`, painted on the same canvas, can differ. Shapes are
// matched in paint order, so a pixel outside them sees the same shapes in the same order in both
// frames.
TileSet frame_damage(const std::vector<ClippedShape>& before,
                     const std::vector<ClippedShape>& after, float pixels_per_point, int width,
                     int height);

}  // namespace quill::gui
