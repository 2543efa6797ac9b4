#include "gui/damage.h"

#include <algorithm>
#include <cmath>

#include "gui/pixel_rounding.h"
#include "gui/shape_compare.h"

namespace quill::gui {
namespace {

// Outlines with at least this many points mark the tiles along them one segment at a time.
constexpr std::size_t kLongOutline = 8;

int clamp_to_int(double v, int lo, int hi) {
  if (std::isnan(v)) return lo;
  return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

// floor(v) + add within [lo, hi]. Long outlines call this for every segment, several times a
// frame.
int floor_within(double v, int add, int lo, int hi) {
  if (!(std::abs(v) < 1e9)) return clamp_to_int(std::floor(v) + add, lo, hi);
  return std::clamp(floor_int(v) + add, lo, hi);
}
int ceil_within(double v, int add, int lo, int hi) {
  return -floor_within(-v, -add, -hi, -lo);
}

// The pixels of a rectangle in points, one more on each side for anti-aliasing.
PixelRect rect_pixels(const Rect& r, float ppp, int width, int height) {
  if (!(r.min.x <= r.max.x && r.min.y <= r.max.y)) return {};
  return {floor_within(r.min.x * ppp, -1, 0, width), floor_within(r.min.y * ppp, -1, 0, height),
          ceil_within(r.max.x * ppp, 1, 0, width), ceil_within(r.max.y * ppp, 1, 0, height)};
}

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

}  // namespace

namespace {

// Calls visit with rectangles that together hold every pixel the shape can touch: one for most
// shapes, one per segment for a long outline, whose box may hold a whole dial. Stops when visit
// returns true.
template <class Visit>
bool for_each_reach(const ClippedShape& cs, float ppp, int width, int height, Visit&& visit) {
  const PixelRect clip = clip_pixels(cs.clip_rect, ppp, width, height);
  if (clip.is_empty()) return false;
  if (const auto* list = cs.shape.as<ListShape>()) {
    for (const Shape& member : list->shapes) {
      if (for_each_reach({cs.clip_rect, member}, ppp, width, height, visit)) return true;
    }
    return false;
  }
  const auto* path = cs.shape.as<PathShape>();
  const bool filled = path && path->closed && path->fill.a > 0;
  if (path && !filled && path->points.size() >= kLongOutline) {
    const PixelRect whole = reach_pixels(cs, ppp, width, height);
    if (whole.is_empty()) return false;
    const float w = path->stroke.drawn_width();
    const std::size_t n = path->points.size();
    const std::size_t segments = path->closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      // Round joins and butt or round ends stay within half the width of the line.
      const Rect seg = Rect::from_two_pos(path->points[i], path->points[(i + 1) % n]).expand(w / 2);
      const PixelRect piece = rect_pixels(seg, ppp, width, height).intersection(clip);
      if (!piece.is_empty() && visit(piece)) return true;
    }
    return false;
  }
  const PixelRect r = reach_pixels(cs, ppp, width, height);
  return !r.is_empty() && visit(r);
}

}  // namespace

PixelRect clip_pixels(const Rect& clip, float ppp, int width, int height) {
  const Rect canvas{{0, 0}, {width / ppp, height / ppp}};
  const Rect c = clip.intersect(canvas);
  // The renderer's own rounding of clips to whole pixels.
  const double x0 = round_half_away(c.min.x * ppp), y0 = round_half_away(c.min.y * ppp);
  const double x1 = round_half_away(c.max.x * ppp), y1 = round_half_away(c.max.y * ppp);
  if (!(x1 > x0 && y1 > y0)) return {};
  return {clamp_to_int(x0, 0, width), clamp_to_int(y0, 0, height), clamp_to_int(x1, 0, width),
          clamp_to_int(y1, 0, height)};
}

PixelRect reach_pixels(const ClippedShape& cs, float ppp, int width, int height) {
  if (std::holds_alternative<EmptyShape>(cs.shape.kind)) return {};
  const PixelRect clip = clip_pixels(cs.clip_rect, ppp, width, height);
  if (clip.is_empty()) return {};
  return rect_pixels(paint_reach(cs.shape), ppp, width, height).intersection(clip);
}

TileSet::TileSet(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      columns_(ceil_div(width_, kTileSize)),
      rows_(ceil_div(height_, kTileSize)),
      tiles_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), false) {}

TileSet TileSet::all(int width, int height) {
  TileSet t(width, height);
  t.add({0, 0, t.width_, t.height_});
  return t;
}

void TileSet::add(const PixelRect& r) {
  const PixelRect c = r.intersection({0, 0, width_, height_});
  if (c.is_empty()) return;
  for (int row = c.y0 / kTileSize; row <= (c.y1 - 1) / kTileSize; ++row) {
    for (int col = c.x0 / kTileSize; col <= (c.x1 - 1) / kTileSize; ++col) {
      auto bit = tiles_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                        static_cast<std::size_t>(col)];
      if (!bit) {
        bit = true;
        ++count_;
      }
    }
  }
}

void TileSet::add_shape(const ClippedShape& cs, float ppp) {
  for_each_reach(cs, ppp, width_, height_, [this](const PixelRect& r) {
    add(r);
    return false;
  });
}

bool reaches_any(const ClippedShape& shape, float ppp, int width, int height,
                 const std::vector<PixelRect>& rects, const PixelRect& bounds) {
  bool reached = false;
  for_each_reach(shape, ppp, width, height, [&](const PixelRect& piece) {
    reached = piece.intersects(bounds) &&
              std::any_of(rects.begin(), rects.end(),
                          [&piece](const PixelRect& r) { return r.intersects(piece); });
    return reached;
  });
  return reached;
}

PixelRect TileSet::tile(int column, int row) const {
  return {column * kTileSize, row * kTileSize, std::min((column + 1) * kTileSize, width_),
          std::min((row + 1) * kTileSize, height_)};
}

std::int64_t TileSet::area() const {
  std::int64_t sum = 0;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < columns_; ++col) {
      if (contains(col, row)) sum += tile(col, row).area();
    }
  }
  return sum;
}

std::vector<PixelRect> TileSet::rects() const {
  std::vector<PixelRect> out;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < columns_; ++col) {
      if (!contains(col, row)) continue;
      int end = col;
      while (end + 1 < columns_ && contains(end + 1, row)) ++end;
      const PixelRect first = tile(col, row), last = tile(end, row);
      out.push_back({first.x0, first.y0, last.x1, last.y1});
      col = end;
    }
  }
  return out;
}

TileSet frame_damage(const std::vector<ClippedShape>& before,
                     const std::vector<ClippedShape>& after, float ppp, int width, int height) {
  TileSet tiles(width, height);
  auto damage = [&](const ClippedShape& s) { tiles.add_shape(s, ppp); };
  if (before.size() == after.size()) {
    // Shape i stands for shape i: a changed one damages where it was and where it is.
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (!same_clipped_shape(before[i], after[i])) {
        damage(before[i]);
        damage(after[i]);
      }
    }
  } else {
    // The unchanged beginning and end match; everything between is damage.
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && same_clipped_shape(before[head], after[head])) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head &&
           same_clipped_shape(before[before.size() - 1 - tail], after[after.size() - 1 - tail])) {
      ++tail;
    }
    for (std::size_t i = head; i < before.size() - tail; ++i) damage(before[i]);
    for (std::size_t i = head; i < after.size() - tail; ++i) damage(after[i]);
  }
  return tiles;
}

}  // namespace quill::gui
