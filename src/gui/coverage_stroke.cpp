#include "gui/coverage_stroke.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "gui/coverage_raster.h"
#include "gui/stroke_outline.h"

namespace quill::gui {
namespace {

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
  const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                    std::min(a.y1, b.y1)};
  return r.is_empty() ? PixelRect{} : r;
}

std::uint32_t pixel_of(Color32 color) {
  // A frame uses few outline colours; Cairo's pixel for each is found once.
  thread_local std::array<std::pair<Color32, std::uint32_t>, 8> known{};
  thread_local std::size_t next = 0;
  for (const auto& [c, pixel] : known) {
    if (c == color && pixel != 0) return pixel;
  }
  const std::uint32_t pixel = cairo_pixel(color);
  known[next] = {color, pixel};
  next = (next + 1) % known.size();
  return pixel;
}

}  // namespace

bool stroke_from_coverage(const StrokeTarget& target, std::span<const Pos2> points, bool closed,
                          float width, Color32 color) {
  thread_local std::vector<RasterPoint> pixels;
  thread_local CoverageMask mask;
  thread_local std::vector<Contour> quad(1);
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
  PixelRect window = intersection(target.clip, target.pixels.rect());
  if (target.region) {
    PixelRect reach;
    for (const PixelRect& r : *target.region) {
      reach = reach.is_empty() ? r
                               : PixelRect{std::min(reach.x0, r.x0), std::min(reach.y0, r.y0),
                                           std::max(reach.x1, r.x1), std::max(reach.y1, r.y1)};
    }
    window = intersection(window, reach);
  }
  if (!rasterise_coverage(*contours, window, mask, target.region)) return false;
  if (mask.empty()) return true;
  thread_local std::vector<PixelRect> within;
  within.clear();
  if (target.region) {
    for (const PixelRect& r : *target.region) {
      const PixelRect c = intersection(r, mask.place);
      if (!c.is_empty()) within.push_back(c);
    }
  } else {
    within.push_back(mask.place);
  }
  paint_coverage(target.pixels, mask, pixel_of(color), within);
  return true;
}

}  // namespace quill::gui
