#include "gui/damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/shape_compare.h"

namespace quill::gui {
namespace {

// Past this many rectangles their bounding box serves: merging many small ones costs more than
// repainting a little more.
constexpr std::size_t kMaxRawRects = 64;

int clamp_to_int(double v, int lo, int hi) {
  if (std::isnan(v)) return lo;
  return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

PixelRect PixelRect::union_with(const PixelRect& o) const {
  if (is_empty()) return o;
  if (o.is_empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

PixelRect clip_pixels(const Rect& clip, float ppp, int width, int height) {
  const Rect canvas{{0, 0}, {width / ppp, height / ppp}};
  const Rect c = clip.intersect(canvas);
  // The renderer's own rounding of clips to whole pixels.
  const double x0 = std::round(c.min.x * ppp), y0 = std::round(c.min.y * ppp);
  const double x1 = std::round(c.max.x * ppp), y1 = std::round(c.max.y * ppp);
  if (!(x1 > x0 && y1 > y0)) return {};
  return {clamp_to_int(x0, 0, width), clamp_to_int(y0, 0, height), clamp_to_int(x1, 0, width),
          clamp_to_int(y1, 0, height)};
}

PixelRect reach_pixels(const ClippedShape& cs, float ppp, int width, int height) {
  if (std::holds_alternative<EmptyShape>(cs.shape.kind)) return {};
  const PixelRect clip = clip_pixels(cs.clip_rect, ppp, width, height);
  if (clip.is_empty()) return {};
  const Rect reach = paint_reach(cs.shape);
  if (!(reach.min.x <= reach.max.x && reach.min.y <= reach.max.y)) return {};
  // One pixel more on each side for anti-aliasing; an unknown reach is the whole clip.
  const PixelRect r{clamp_to_int(std::floor(reach.min.x * ppp) - 1, 0, width),
                    clamp_to_int(std::floor(reach.min.y * ppp) - 1, 0, height),
                    clamp_to_int(std::ceil(reach.max.x * ppp) + 1, 0, width),
                    clamp_to_int(std::ceil(reach.max.y * ppp) + 1, 0, height)};
  const PixelRect out{std::max(r.x0, clip.x0), std::max(r.y0, clip.y0), std::min(r.x1, clip.x1),
                      std::min(r.y1, clip.y1)};
  return out.is_empty() ? PixelRect{} : out;
}

void DamageRegion::add(const PixelRect& r) {
  if (r.is_empty()) return;
  if (rects_.size() >= kMaxRawRects) {
    PixelRect all = r;
    for (const PixelRect& o : rects_) all = all.union_with(o);
    rects_.assign(1, all);
    return;
  }
  rects_.push_back(r);
}

const std::vector<PixelRect>& DamageRegion::simplify(std::size_t max_rects) {
  max_rects = std::max<std::size_t>(max_rects, 1);
  bool merged = true;
  while (merged) {
    merged = false;
    // Overlapping rectangles become their bounding box.
    for (std::size_t i = 0; i < rects_.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < rects_.size(); ++j) {
        if (rects_[i].intersects(rects_[j])) {
          rects_[i] = rects_[i].union_with(rects_[j]);
          rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          break;
        }
      }
    }
    if (merged || rects_.size() <= max_rects) continue;
    // Too many: merge the pair whose bounding box adds the least area.
    std::size_t bi = 0, bj = 1;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < rects_.size(); ++i) {
      for (std::size_t j = i + 1; j < rects_.size(); ++j) {
        const std::int64_t growth =
            rects_[i].union_with(rects_[j]).area() - rects_[i].area() - rects_[j].area();
        if (growth < best) best = growth, bi = i, bj = j;
      }
    }
    rects_[bi] = rects_[bi].union_with(rects_[bj]);
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bj));
    merged = true;
  }
  return rects_;
}

std::int64_t DamageRegion::area() const {
  std::int64_t sum = 0;
  for (const PixelRect& r : rects_) sum += r.area();
  return sum;
}

DamageRegion frame_damage(const std::vector<ClippedShape>& before,
                          const std::vector<ClippedShape>& after, float ppp, int width,
                          int height) {
  DamageRegion region;
  auto damage = [&](const ClippedShape& s) { region.add(reach_pixels(s, ppp, width, height)); };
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
  region.simplify();
  return region;
}

}  // namespace quill::gui
