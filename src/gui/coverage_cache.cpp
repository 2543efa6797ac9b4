#include "gui/coverage_cache.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "gui/cairo_color.h"
#include "gui/shape_compare.h"

namespace quill::gui {
namespace {

// Shorter outlines cost less to stroke than to look up and blend.
constexpr std::size_t kMinPoints = 8;
// Pixels kept around the shape's reach, so the mask's edges never cut its outline.
constexpr int kMargin = 2;

// The colour of a single-colour outline the cache can keep; none for other shapes.
std::optional<Color32> outline_color(const Shape& shape) {
  if (const auto* p = shape.as<PathShape>()) {
    if (p->stroke.is_per_point() || p->stroke.is_empty() || p->points.size() < kMinPoints) {
      return std::nullopt;
    }
    if (p->closed && p->fill.a > 0) return std::nullopt;
    return p->stroke.color;
  }
  if (const auto* c = shape.as<CircleShape>()) {
    if (c->fill.a > 0 || c->stroke.is_empty() || !(c->radius > 0)) return std::nullopt;
    return c->stroke.color;
  }
  return std::nullopt;
}

// The outline's geometry in opaque white, as its mask is drawn.
Shape white_outline(const Shape& shape) {
  if (const auto* p = shape.as<PathShape>()) {
    PathShape white;
    white.points = p->points;
    white.closed = p->closed;
    white.stroke = PathStroke(p->stroke.width, Color32::kWhite);
    return Shape(std::move(white));
  }
  const auto& c = *shape.as<CircleShape>();
  return Shape(CircleShape{c.center, c.radius, Color32::kTransparent,
                           Stroke(c.stroke.width, Color32::kWhite)});
}

// Whether a kept white outline has the shape's geometry, whatever the shape's colour.
bool same_geometry(const Shape& white, const Shape& shape) {
  if (white.kind.index() != shape.kind.index()) return false;
  if (const auto* p = shape.as<PathShape>()) {
    const auto& w = *white.as<PathShape>();
    return w.closed == p->closed && w.stroke.width == p->stroke.width && w.points == p->points;
  }
  const auto& c = *shape.as<CircleShape>();
  const auto& w = *white.as<CircleShape>();
  return w.center == c.center && w.radius == c.radius && w.stroke.width == c.stroke.width;
}

std::size_t mix(std::size_t h, std::uint64_t v) {
  return (h ^ v) * 0x100000001b3ull;
}
std::size_t mix(std::size_t h, float v) {
  return mix(h, static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
}

// Of the geometry alone, so that a shape and its white outline hash alike.
std::size_t hash_of(const Shape& shape, float ppp) {
  std::size_t h = mix(0xcbf29ce484222325ull, ppp);
  h = mix(h, static_cast<std::uint64_t>(shape.kind.index()));
  if (const auto* p = shape.as<PathShape>()) {
    h = mix(h, static_cast<std::uint64_t>(p->closed));
    h = mix(h, p->stroke.width);
    for (Pos2 q : p->points) h = mix(mix(h, q.x), q.y);
  } else if (const auto* c = shape.as<CircleShape>()) {
    h = mix(mix(mix(mix(h, c->center.x), c->center.y), c->radius), c->stroke.width);
  }
  return h;
}

// The mask's place on the canvas: the shape's reach in whole pixels and a margin. Empty when
// it would not lie wholly within the clip (which lies within the canvas): there the direct
// stroke is cut by the clip, and a cut path has other coverage along the cut.
PixelRect mask_place(const Shape& shape, float ppp, const PixelRect& clip) {
  const Rect reach = paint_reach(shape);
  const double x0 = std::floor(reach.min.x * ppp) - kMargin;
  const double y0 = std::floor(reach.min.y * ppp) - kMargin;
  const double x1 = std::ceil(reach.max.x * ppp) + kMargin;
  const double y1 = std::ceil(reach.max.y * ppp) + kMargin;
  if (!(x0 >= clip.x0 && y0 >= clip.y0 && x1 <= clip.x1 && y1 <= clip.y1 && x1 > x0 && y1 > y0)) {
    return {};
  }
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

}  // namespace

struct CoverageCache::Entry {
  Shape white;
  float ppp = 0;
  std::uint64_t last_frame = 0;
  // The mask, once the shape was met in two frames in a row.
  bool has_mask = false;
  CoverageMask mask;
  // The last colour blended and Cairo's pixel for it.
  std::optional<Color32> color;
  std::uint32_t pixel = 0;
  // Painted from its exact coverage rather than by Cairo.
  bool exact = false;

  std::size_t bytes() const { return mask.bytes(); }

  // False when Cairo could not make the mask; the shape is then stroked directly.
  bool build(const PixelRect& at, const Draw& draw) {
    mask.place = at;
    const int w = at.x1 - at.x0, h = at.y1 - at.y0;
    mask.stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    mask.alpha.assign(static_cast<std::size_t>(mask.stride) * static_cast<std::size_t>(h), 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(mask.alpha.data(), CAIRO_FORMAT_A8, w, h, mask.stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      mask = {};
      return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    // Whole-pixel offset only: the outline lands on the same sub-pixel positions as on the
    // canvas, so each pixel's coverage is the same.
    cairo_translate(cr, -at.x0, -at.y0);
    cairo_scale(cr, ppp, ppp);
    exact = draw(CanvasPixels{mask.alpha.data(), w, h, mask.stride, cr, true, at.x0, at.y0}, white);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    mask.find_runs();
    has_mask = true;
    return true;
  }
};

CoverageCache::CoverageCache() = default;
CoverageCache::~CoverageCache() = default;

void CoverageCache::begin_frame() {
  ++frame_;
  painted_ = 0;
  seen_before_.swap(seen_now_);
  seen_now_.clear();
}

void CoverageCache::end_frame() {
  std::erase_if(entries_, [this](const auto& item) {
    if (item.second->last_frame == frame_) return false;
    bytes_ -= item.second->bytes();
    return true;
  });
}

bool CoverageCache::paint(const Shape& shape, const PixelRect& clip, float ppp,
                          const CanvasPixels& canvas, const std::vector<PixelRect>& region,
                          const Draw& draw) {
  const std::optional<Color32> color = outline_color(shape);
  if (!color) return false;
  // The clip lies within the canvas; checked again, as the blends write straight to its pixels.
  const PixelRect place =
      mask_place(shape, ppp, clip.intersection({0, 0, canvas.width, canvas.height}));
  if (place.is_empty()) return false;
  const std::size_t hash = hash_of(shape, ppp);
  Entry* entry = nullptr;
  for (auto [it, end] = entries_.equal_range(hash); it != end; ++it) {
    if (it->second->ppp == ppp && same_geometry(it->second->white, shape)) {
      entry = it->second.get();
      break;
    }
  }
  if (!entry) {
    // First met: drawn directly, and only its hash remembered, as most such outlines (a moving
    // progress line) are never met again. Met again in the next frame, it gets an entry.
    seen_now_.push_back(hash);
    if (std::find(seen_before_.begin(), seen_before_.end(), hash) == seen_before_.end()) {
      return false;
    }
    auto e = std::make_unique<Entry>();
    e->white = white_outline(shape);
    e->ppp = ppp;
    e->last_frame = frame_ - 1;
    entry = entries_.emplace(hash, std::move(e))->second.get();
  }
  const bool met_last_frame = entry->last_frame + 1 == frame_;
  entry->last_frame = frame_;
  if (!entry->has_mask) {
    const std::size_t size = static_cast<std::size_t>(place.x1 - place.x0 + 4) *
                             static_cast<std::size_t>(place.y1 - place.y0);
    if (!met_last_frame || bytes_ + size > kMaxBytes || !entry->build(place, draw)) return false;
    bytes_ += entry->bytes();
  }

  if (!entry->color || !(*entry->color == *color)) {
    entry->color = *color;
    entry->pixel = cairo_pixel(*color);
  }
  within_.clear();
  for (const PixelRect& r : region) {
    const PixelRect c = r.intersection(entry->mask.place);
    if (!c.is_empty()) within_.push_back(c);
  }
  if (entry->exact) {
    paint_coverage(canvas, entry->mask, entry->pixel, within_);
  } else {
    blend_coverage(canvas, entry->mask, *color, entry->pixel, within_);
  }
  ++painted_;
  return true;
}

CoverageCacheStats CoverageCache::stats() const {
  CoverageCacheStats s;
  s.entries = entries_.size();
  for (const auto& [hash, e] : entries_) s.masks += e->has_mask ? 1 : 0;
  s.bytes = bytes_;
  s.painted = painted_;
  return s;
}

}  // namespace quill::gui
