#include "gui/coverage_blend.h"

#include <cairo.h>

#include <algorithm>

#include "gui/cairo_color.h"

namespace quill::gui {
namespace {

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
// What Cairo's fill of an opaque colour leaves in a pixel of coverage a (0 < a < 255).
std::uint32_t blend_opaque(std::uint32_t src, std::uint32_t a, std::uint32_t dst) {
  const std::uint32_t ia = 255 - a;
  return add_pair(mul_pair(src, a), mul_pair(dst, ia)) |
         (add_pair(mul_pair(src >> 8, a), mul_pair(dst >> 8, ia)) << 8);
}

void blend_opaque_within(const CanvasPixels& target, const CoverageMask& mask, std::uint32_t pixel,
                         const PixelRect& r) {
  const PixelRect& place = mask.place;
  for (int y = r.y0; y < r.y1; ++y) {
    const auto my = static_cast<std::size_t>(y - place.y0);
    const std::uint8_t* mask_row = mask.alpha.data() + my * static_cast<std::size_t>(mask.stride);
    auto* out = reinterpret_cast<std::uint32_t*>(
        target.argb32 + static_cast<std::ptrdiff_t>(y - target.y0) * target.stride);
    for (std::size_t k = mask.row_runs[my]; k < mask.row_runs[my + 1]; ++k) {
      const int x0 = std::max(mask.runs[k].first + place.x0, r.x0);
      const int x1 = std::min(mask.runs[k].second + place.x0, r.x1);
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t a = mask_row[x - place.x0];
        std::uint32_t& p = out[x - target.x0];
        if (a == 255) {
          p = pixel;
        } else if (a != 0) {
          p = blend_opaque(pixel, a, p);
        }
      }
    }
  }
}

// x * a / 255 for two channels in one word, rounded as pixman rounds (bias 0x80).
std::uint32_t mul_pair_pixman(std::uint32_t pair, std::uint32_t a) {
  const std::uint32_t t = (pair & 0x00ff00ffu) * a + 0x00800080u;
  return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

// Premultiplied source-over of the pixel taken at coverage a.
std::uint32_t over_at(std::uint32_t src, std::uint32_t a, std::uint32_t dst) {
  const std::uint32_t s_rb = mul_pair_pixman(src, a), s_ag = mul_pair_pixman(src >> 8, a);
  const std::uint32_t ia = 255 - (s_ag >> 16);
  return add_pair(s_rb, mul_pair_pixman(dst, ia)) |
         (add_pair(s_ag, mul_pair_pixman(dst >> 8, ia)) << 8);
}

// Calls f(x, coverage, canvas index) for each covered pixel of the mask within r.
template <typename F>
void for_each_covered(const CoverageMask& mask, const PixelRect& r, F&& f) {
  const PixelRect& place = mask.place;
  for (int y = r.y0; y < r.y1; ++y) {
    const auto my = static_cast<std::size_t>(y - place.y0);
    const std::uint8_t* mask_row = mask.alpha.data() + my * static_cast<std::size_t>(mask.stride);
    for (std::size_t k = mask.row_runs[my]; k < mask.row_runs[my + 1]; ++k) {
      const int x0 = std::max(mask.runs[k].first + place.x0, r.x0);
      const int x1 = std::min(mask.runs[k].second + place.x0, r.x1);
      for (int x = x0; x < x1; ++x) f(x, y, static_cast<std::uint32_t>(mask_row[x - place.x0]));
    }
  }
}

}  // namespace

void paint_coverage(const CanvasPixels& target, const CoverageMask& mask, std::uint32_t pixel,
                    const std::vector<PixelRect>& within) {
  if (within.empty() || mask.empty()) return;
  cairo_surface_t* surface = target.cr ? cairo_get_target(target.cr) : nullptr;
  if (surface) cairo_surface_flush(surface);
  const bool opaque = pixel >> 24 == 0xff;
  PixelRect changed = within.front();
  for (const PixelRect& r : within) {
    changed = {std::min(changed.x0, r.x0), std::min(changed.y0, r.y0), std::max(changed.x1, r.x1),
               std::max(changed.y1, r.y1)};
    if (target.alpha_only) {
      for_each_covered(mask, r, [&](int x, int y, std::uint32_t a) {
        std::uint8_t& p = target.argb32[static_cast<std::ptrdiff_t>(y - target.y0) * target.stride +
                                        (x - target.x0)];
        p = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, a + ((mul_pair_pixman(p, 255 - a)) & 0xff)));
      });
    } else if (opaque) {
      blend_opaque_within(target, mask, pixel, r);
    } else {
      for_each_covered(mask, r, [&](int x, int y, std::uint32_t a) {
        auto* row = reinterpret_cast<std::uint32_t*>(
            target.argb32 + static_cast<std::ptrdiff_t>(y - target.y0) * target.stride);
        std::uint32_t& p = row[x - target.x0];
        p = over_at(pixel, a, p);
      });
    }
  }
  if (surface) {
    cairo_surface_mark_dirty_rectangle(surface, changed.x0 - target.x0, changed.y0 - target.y0,
                                       changed.x1 - changed.x0, changed.y1 - changed.y0);
  }
}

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

void blend_coverage(const CanvasPixels& target, const CoverageMask& mask, Color32 color,
                    std::uint32_t pixel, const std::vector<PixelRect>& within) {
  if (within.empty() || mask.empty()) return;
  if (!target.alpha_only && pixel >> 24 == 0xff) {
    // Cairo fills an opaque colour with its own blend of colour and pixel by coverage.
    cairo_surface_t* surface = cairo_get_target(target.cr);
    cairo_surface_flush(surface);
    for (const PixelRect& r : within) {
      blend_opaque_within(target, mask, pixel, r);
      cairo_surface_mark_dirty_rectangle(surface, r.x0 - target.x0, r.y0 - target.y0, r.x1 - r.x0,
                                         r.y1 - r.y0);
    }
    return;
  }
  // Other colours go through pixman's blend with the coverage as mask, as Cairo's fill does.
  cairo_surface_t* coverage = cairo_image_surface_create_for_data(
      const_cast<std::uint8_t*>(mask.alpha.data()), CAIRO_FORMAT_A8, mask.place.x1 - mask.place.x0,
      mask.place.y1 - mask.place.y0, mask.stride);
  cairo_t* cr = target.cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  for (const PixelRect& r : within) {
    cairo_rectangle(cr, r.x0 - target.x0, r.y0 - target.y0, r.x1 - r.x0, r.y1 - r.y0);
  }
  cairo_clip(cr);
  set_source(cr, color);
  cairo_mask_surface(cr, coverage, mask.place.x0 - target.x0, mask.place.y0 - target.y0);
  cairo_restore(cr);
  cairo_surface_destroy(coverage);
}

}  // namespace quill::gui
