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

// A single-colour outline: its geometry in opaque white, and the colour set aside.
struct Outline {
  Shape white;
  Color32 color;
};

std::optional<Outline> outline_of(const Shape& shape) {
  if (const auto* p = shape.as<PathShape>()) {
    if (p->stroke.is_per_point() || p->stroke.is_empty() || p->points.size() < kMinPoints) {
      return std::nullopt;
    }
    if (p->closed && p->fill.a > 0) return std::nullopt;
    PathShape white;
    white.points = p->points;
    white.closed = p->closed;
    white.stroke = PathStroke(p->stroke.width, Color32::kWhite);
    return Outline{std::move(white), p->stroke.color};
  }
  if (const auto* c = shape.as<CircleShape>()) {
    if (c->fill.a > 0 || c->stroke.is_empty() || !(c->radius > 0)) return std::nullopt;
    return Outline{CircleShape{c->center, c->radius, Color32::kTransparent,
                               Stroke(c->stroke.width, Color32::kWhite)},
                   c->stroke.color};
  }
  return std::nullopt;
}

std::size_t mix(std::size_t h, std::uint64_t v) {
  return (h ^ v) * 0x100000001b3ull;
}
std::size_t mix(std::size_t h, float v) {
  return mix(h, static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
}

std::size_t hash_of(const Shape& white, float ppp) {
  std::size_t h = mix(0xcbf29ce484222325ull, ppp);
  h = mix(h, static_cast<std::uint64_t>(white.kind.index()));
  if (const auto* p = white.as<PathShape>()) {
    h = mix(h, static_cast<std::uint64_t>(p->closed));
    h = mix(h, p->stroke.width);
    for (Pos2 q : p->points) h = mix(mix(h, q.x), q.y);
  } else if (const auto* c = white.as<CircleShape>()) {
    h = mix(mix(mix(mix(h, c->center.x), c->center.y), c->radius), c->stroke.width);
  }
  return h;
}

// The mask's place on the canvas: the shape's reach in whole pixels and a margin. Empty when
// it would not lie wholly within the clip (which lies within the canvas): there the direct
// stroke is cut by the clip, and a cut path has other coverage along the cut.
PixelRect mask_place(const Shape& white, float ppp, const PixelRect& clip) {
  const Rect reach = paint_reach(white);
  const double x0 = std::floor(reach.min.x * ppp) - kMargin;
  const double y0 = std::floor(reach.min.y * ppp) - kMargin;
  const double x1 = std::ceil(reach.max.x * ppp) + kMargin;
  const double y1 = std::ceil(reach.max.y * ppp) + kMargin;
  if (!(x0 >= clip.x0 && y0 >= clip.y0 && x1 <= clip.x1 && y1 <= clip.y1 && x1 > x0 && y1 > y0)) {
    return {};
  }
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
  const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                    std::min(a.y1, b.y1)};
  return r.is_empty() ? PixelRect{} : r;
}

// Two 8-bit channels in one word, multiplied by a and divided by 255, rounded as Cairo's
// span renderer rounds (the bias is 0x7f, not pixman's 0x80).
std::uint32_t mul_pair(std::uint32_t pair, std::uint32_t a) {
  const std::uint32_t t = (pair & 0x00ff00ffu) * a + 0x007f007fu;
  return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}
// Two channel pairs added, each channel saturating at 255.
std::uint32_t add_pair(std::uint32_t a, std::uint32_t b) {
  std::uint32_t t = a + b;
  t |= 0x01000100u - ((t >> 8) & 0x00ff00ffu);
  return t & 0x00ff00ffu;
}
// What Cairo's stroke of an opaque colour leaves in a pixel of coverage a (0 < a < 255).
std::uint32_t blend_opaque(std::uint32_t src, std::uint32_t a, std::uint32_t dst) {
  const std::uint32_t ia = 255 - a;
  return add_pair(mul_pair(src, a), mul_pair(dst, ia)) |
         (add_pair(mul_pair(src >> 8, a), mul_pair(dst >> 8, ia)) << 8);
}

// The pixel Cairo fills with for the colour.
std::uint32_t cairo_pixel(Color32 color) {
  std::uint32_t pixel = 0;
  cairo_surface_t* one = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(&pixel), CAIRO_FORMAT_ARGB32, 1, 1, 4);
  cairo_t* cr = cairo_create(one);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  set_source(cr, color);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(one);
  cairo_surface_destroy(one);
  return pixel;
}

}  // namespace

struct CoverageCache::Entry {
  Shape white;
  float ppp = 0;
  std::uint64_t last_frame = 0;
  // The mask, once the shape was met in two frames in a row.
  bool has_mask = false;
  PixelRect place;
  int stride = 0;
  std::vector<std::uint8_t> alpha;
  // Runs of covered pixels, [x0, x1) from the mask's left edge, row by row.
  std::vector<std::pair<int, int>> runs;
  std::vector<std::size_t> row_runs;
  cairo_surface_t* surface = nullptr;
  // The last colour blended and Cairo's pixel for it.
  std::optional<Color32> color;
  std::uint32_t pixel = 0;

  ~Entry() {
    if (surface) cairo_surface_destroy(surface);
  }
  std::size_t bytes() const {
    return alpha.size() + runs.size() * sizeof(runs[0]) + row_runs.size() * sizeof(row_runs[0]);
  }

  // False when Cairo could not make the mask; the shape is then stroked directly.
  bool build(const PixelRect& at, const Draw& draw) {
    place = at;
    const int w = at.x1 - at.x0, h = at.y1 - at.y0;
    stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    alpha.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
    surface = cairo_image_surface_create_for_data(alpha.data(), CAIRO_FORMAT_A8, w, h, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      surface = nullptr;
      alpha = {};
      return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    // Whole-pixel offset only: the outline lands on the same sub-pixel positions as on the
    // canvas, so each pixel's coverage is the same.
    cairo_translate(cr, -at.x0, -at.y0);
    cairo_scale(cr, ppp, ppp);
    draw(cr, white);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    row_runs.assign(static_cast<std::size_t>(h) + 1, 0);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = alpha.data() + static_cast<std::size_t>(y) * stride;
      int x = 0;
      while (x < w) {
        while (x < w && row[x] == 0) ++x;
        const int start = x;
        while (x < w && row[x] != 0) ++x;
        if (x > start) runs.emplace_back(start, x);
      }
      row_runs[static_cast<std::size_t>(y) + 1] = runs.size();
    }
    has_mask = true;
    return true;
  }

  void blend_opaque_within(const CanvasPixels& canvas, const PixelRect& r) const {
    for (int y = r.y0; y < r.y1; ++y) {
      const auto my = static_cast<std::size_t>(y - place.y0);
      const std::uint8_t* mask_row = alpha.data() + my * static_cast<std::size_t>(stride);
      auto* out = reinterpret_cast<std::uint32_t*>(canvas.argb32 +
                                                   static_cast<std::ptrdiff_t>(y) * canvas.stride);
      for (std::size_t k = row_runs[my]; k < row_runs[my + 1]; ++k) {
        const int x0 = std::max(runs[k].first + place.x0, r.x0);
        const int x1 = std::min(runs[k].second + place.x0, r.x1);
        for (int x = x0; x < x1; ++x) {
          const std::uint32_t a = mask_row[x - place.x0];
          if (a == 255) {
            out[x] = pixel;
          } else if (a != 0) {
            out[x] = blend_opaque(pixel, a, out[x]);
          }
        }
      }
    }
  }
};

CoverageCache::CoverageCache() = default;
CoverageCache::~CoverageCache() = default;

void CoverageCache::begin_frame() {
  ++frame_;
  painted_ = 0;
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
  std::optional<Outline> outline = outline_of(shape);
  if (!outline) return false;
  // The clip lies within the canvas; checked again, as the blends write straight to its pixels.
  const PixelRect place =
      mask_place(outline->white, ppp, intersection(clip, {0, 0, canvas.width, canvas.height}));
  if (place.is_empty()) return false;
  const std::size_t hash = hash_of(outline->white, ppp);
  Entry* entry = nullptr;
  for (auto [it, end] = entries_.equal_range(hash); it != end; ++it) {
    if (it->second->ppp == ppp && same_shape(it->second->white, outline->white)) {
      entry = it->second.get();
      break;
    }
  }
  if (!entry) {
    // First met: drawn directly, remembered so that the next frame can keep its mask.
    auto e = std::make_unique<Entry>();
    e->white = std::move(outline->white);
    e->ppp = ppp;
    e->last_frame = frame_;
    entries_.emplace(hash, std::move(e));
    return false;
  }
  const bool met_last_frame = entry->last_frame + 1 == frame_;
  entry->last_frame = frame_;
  if (!entry->has_mask) {
    const std::size_t size = static_cast<std::size_t>(place.x1 - place.x0 + 4) *
                             static_cast<std::size_t>(place.y1 - place.y0);
    if (!met_last_frame || bytes_ + size > kMaxBytes || !entry->build(place, draw)) return false;
    bytes_ += entry->bytes();
  }

  if (!entry->color || !(*entry->color == outline->color)) {
    entry->color = outline->color;
    entry->pixel = cairo_pixel(outline->color);
  }
  std::vector<PixelRect> within;
  for (const PixelRect& r : region) {
    const PixelRect c = intersection(r, entry->place);
    if (!c.is_empty()) within.push_back(c);
  }
  if (!within.empty()) {
    if (entry->pixel >> 24 == 0xff) {
      // Cairo strokes an opaque colour with its own blend of colour and pixel by coverage.
      cairo_surface_t* target = cairo_get_target(canvas.cr);
      cairo_surface_flush(target);
      for (const PixelRect& r : within) {
        entry->blend_opaque_within(canvas, r);
        cairo_surface_mark_dirty_rectangle(target, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
      }
    } else {
      // Other colours go through pixman's blend with the coverage as mask, as Cairo's stroke
      // does; only the region's pixels are blended.
      cairo_t* cr = canvas.cr;
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_new_path(cr);
      for (const PixelRect& r : within) cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
      cairo_clip(cr);
      set_source(cr, outline->color);
      cairo_mask_surface(cr, entry->surface, entry->place.x0, entry->place.y0);
      cairo_restore(cr);
    }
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
