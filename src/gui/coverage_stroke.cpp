#include "gui/coverage_stroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "gui/coverage_raster.h"
#include "gui/stroke_outline.h"

namespace quill::gui {
namespace {

std::uint32_t pixel_of(StrokeScratch& scratch, Color32 color) {
  auto& known = scratch.known_pixels;
  for (const auto& [c, pixel] : known) {
    if (c == color && pixel != 0) return pixel;
  }
  const std::uint32_t pixel = cairo_pixel(color);
  known[scratch.next_known] = {color, pixel};
  scratch.next_known = (scratch.next_known + 1) % known.size();
  return pixel;
}

// Blends each row onto the canvas as it is rasterised, within the target's region: no mask of
// the whole outline is kept.
class CanvasRows final : public CoverageRows {
 public:
  CanvasRows(const StrokeTarget& target, std::uint32_t pixel)
      : target_(target), pixel_(pixel), within_(target.scratch.within) {}

  void begin(const PixelRect& place) override {
    within_.clear();
    if (place.is_empty()) return;
    if (target_.region) {
      for (const PixelRect& r : *target_.region) {
        const PixelRect c = r.intersection(place);
        if (!c.is_empty()) within_.push_back(c);
      }
      std::sort(within_.begin(), within_.end(),
                [](const PixelRect& a, const PixelRect& b) { return a.y0 < b.y0; });
    } else {
      within_.push_back(place);
    }
    begin_direct_writes(target_.pixels);
  }
  void row(int y, std::span<const CoverageSpan> spans) override {
    if (spans.empty()) return;
    while (next_ < within_.size() && within_[next_].y1 <= y) ++next_;
    for (std::size_t k = next_; k < within_.size() && within_[k].y0 <= y; ++k) {
      const PixelRect& r = within_[k];
      if (y >= r.y1) continue;
      blend_spans(target_.pixels, y, spans, r.x0, r.x1, pixel_);
    }
  }
  // Tells Cairo which pixels changed behind its back.
  void finish() {
    PixelRect changed;
    for (const PixelRect& r : within_) changed = changed.united(r);
    end_direct_writes(target_.pixels, changed);
  }

 private:
  const StrokeTarget& target_;
  std::uint32_t pixel_;
  // The region's rectangles within the place, by their top edge.
  std::vector<PixelRect>& within_;
  std::size_t next_ = 0;
};

// Whether the closed polygon is convex: it turns one way only, and goes round once (its edges
// change direction left-right and up-down twice at most). The rasteriser's summed areas are the
// exact coverage only where no part is wound twice.
bool is_convex(std::span<const Pos2> points) {
  const std::size_t n = points.size();
  int turn_sign = 0, x_changes = 0, y_changes = 0;
  float last_dx = 0, last_dy = 0;
  auto sign = [](float v) { return (v > 0) - (v < 0); };
  // Twice round, so that the changes across the closing point are counted once each lap.
  for (std::size_t k = 0; k < 2 * n; ++k) {
    const Pos2 a = points[k % n], b = points[(k + 1) % n], c = points[(k + 2) % n];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float cross = dx * (c.y - b.y) - dy * (c.x - b.x);
    if (const int s = sign(cross); s != 0) {
      if (turn_sign != 0 && s != turn_sign) return false;
      turn_sign = s;
    }
    if (k >= n) {
      x_changes += sign(dx) != 0 && sign(last_dx) != 0 && sign(dx) != sign(last_dx);
      y_changes += sign(dy) != 0 && sign(last_dy) != 0 && sign(dy) != sign(last_dy);
    }
    if (dx != 0) last_dx = dx;
    if (dy != 0) last_dy = dy;
  }
  return turn_sign != 0 && x_changes <= 2 && y_changes <= 2;
}

// Rasterises the contours within the target's clip and region, blending each row as it comes.
bool paint_contours(const StrokeTarget& target, std::span<const Contour> contours, Color32 color) {
  PixelRect window = target.clip.intersection(target.pixels.rect());
  if (target.region) {
    PixelRect reach = target.region_bounds;
    if (reach.is_empty()) {
      for (const PixelRect& r : *target.region) reach = reach.united(r);
    }
    window = window.intersection(reach);
  }
  CanvasRows paint(target, pixel_of(target.scratch, color));
  if (!rasterise_rows(contours, window, paint, target.scratch.raster, target.region)) return false;
  paint.finish();
  return true;
}

}  // namespace

bool stroke_from_coverage(const StrokeTarget& target, std::span<const Pos2> points, bool closed,
                          float width, Color32 color) {
  std::vector<RasterPoint>& pixels = target.scratch.points;
  std::vector<Contour>& quad = target.scratch.contours;
  pixels.clear();
  const double ppp = target.pixels_per_point;
  for (Pos2 p : points) pixels.push_back({p.x * ppp, p.y * ppp});
  std::optional<std::vector<Contour>> outline;
  const std::vector<Contour>* contours = &quad;
  if (!closed && pixels.size() == 2 &&
      segment_outline(pixels[0], pixels[1], width * ppp, quad[0])) {
    // A lone segment, as hatching draws by the dozen: its outline is its rectangle.
  } else {
    outline = stroke_outline(pixels, closed, width * ppp);
    if (!outline) return false;
    contours = &*outline;
  }
  return paint_contours(target, *contours, color);
}

bool fill_from_coverage(const StrokeTarget& target, std::span<const Pos2> points, Color32 color) {
  if (points.size() < 3 || points.size() > kMaxStrokePoints || !is_convex(points)) return false;
  std::vector<Contour>& polygon = target.scratch.contours;
  Contour& c = polygon[0];
  c.clear();
  const double ppp = target.pixels_per_point;
  for (Pos2 p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    c.push_back({p.x * ppp, p.y * ppp});
  }
  return paint_contours(target, polygon, color);
}

bool fill_disc_from_coverage(const StrokeTarget& target, Pos2 center, float radius, Color32 color) {
  const double ppp = target.pixels_per_point;
  const double r = radius * ppp;
  if (!(r > 0) || !std::isfinite(r) || !std::isfinite(center.x) || !std::isfinite(center.y)) {
    return false;
  }
  // Enough corners that a chord's middle lies within the tolerance of the circle, so that edge
  // pixels differ from a true circle's by a level or two at most.
  constexpr double kTolerance = 0.02;
  constexpr double kPi = std::numbers::pi;
  const double step = r > kTolerance ? std::acos(1 - kTolerance / r) : kPi / 4;
  const auto corners = static_cast<std::size_t>(std::clamp(std::ceil(kPi / step), 8.0, 1024.0));
  // The polygon through points a little outside the circle has the circle's area.
  const double angle = 2 * kPi / static_cast<double>(corners);
  const double reach = r * std::sqrt(angle / std::sin(angle));
  std::vector<Contour>& polygon = target.scratch.contours;
  Contour& c = polygon[0];
  c.clear();
  for (std::size_t k = 0; k < corners; ++k) {
    const double t = angle * static_cast<double>(k);
    c.push_back({center.x * ppp + reach * std::cos(t), center.y * ppp + reach * std::sin(t)});
  }
  return paint_contours(target, polygon, color);
}

}  // namespace quill::gui
