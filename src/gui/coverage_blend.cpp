#include "gui/coverage_blend.h"

#include <cairo.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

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
// x * a / 255 for two channels in one word, rounded as pixman rounds (bias 0x80).
std::uint32_t mul_pair_pixman(std::uint32_t pair, std::uint32_t a) {
  const std::uint32_t t = (pair & 0x00ff00ffu) * a + 0x00800080u;
  return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

// A colour's share (its channel pairs already taken at the coverage) laid over a pixel of which
// `shows` / 255 shows through, each product rounded by Mul.
template <std::uint32_t (*Mul)(std::uint32_t, std::uint32_t)>
std::uint32_t lay_over(std::uint32_t s_rb, std::uint32_t s_ag, std::uint32_t shows,
                       std::uint32_t dst) {
  return add_pair(s_rb, Mul(dst, shows)) | (add_pair(s_ag, Mul(dst >> 8, shows)) << 8);
}

// What Cairo's fill of an opaque colour leaves in a pixel of coverage a (0 < a < 255).
std::uint32_t blend_opaque(std::uint32_t src, std::uint32_t a, std::uint32_t dst) {
  return lay_over<mul_pair>(mul_pair(src, a), mul_pair(src >> 8, a), 255 - a, dst);
}

// Premultiplied source-over of the pixel taken at coverage a.
std::uint32_t over_at(std::uint32_t src, std::uint32_t a, std::uint32_t dst) {
  const std::uint32_t s_rb = mul_pair_pixman(src, a), s_ag = mul_pair_pixman(src >> 8, a);
  return lay_over<mul_pair_pixman>(s_rb, s_ag, 255 - (s_ag >> 16), dst);
}

// Coverage a added over an alpha-only pixel's, as pixman adds it.
std::uint8_t add_coverage(std::uint8_t alpha, std::uint32_t a) {
  return static_cast<std::uint8_t>(
      std::min<std::uint32_t>(255, a + (mul_pair_pixman(alpha, 255 - a) & 0xff)));
}

// Four 16-bit lanes per pixel, two pixels a register: c * a / 255 in each lane, rounded with
// `bias` as mul_pair() and mul_pair_pixman() round (no lane overflows: 255 * 255 + 0x80 plus its
// top byte stays below 2^16).
__m128i mul_lanes(__m128i c, __m128i a, __m128i bias) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, a), bias);
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// The pixels [0, n) of `out` blended through the coverage bytes, four at a time, with the same
// arithmetic as blend_opaque() (opaque colours) and over_at() (others).
void blend_through(std::uint32_t* out, const std::uint8_t* cover, int n, std::uint32_t pixel) {
  const bool opaque = pixel >> 24 == 0xff;
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), zero);
  const __m128i bias = _mm_set1_epi16(opaque ? 0x7f : 0x80);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    std::uint32_t four;
    std::memcpy(&four, cover + x, 4);
    if (opaque && four == 0xffffffffu) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                       _mm_set1_epi32(static_cast<int>(pixel)));
      continue;
    }
    // Each pixel's coverage in its four lanes.
    const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    const __m128i a_pairs = _mm_unpacklo_epi16(a16, a16);
    const __m128i a_lo = _mm_unpacklo_epi32(a_pairs, a_pairs);
    const __m128i a_hi = _mm_unpackhi_epi32(a_pairs, a_pairs);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i d_lo = _mm_unpacklo_epi8(d, zero), d_hi = _mm_unpackhi_epi8(d, zero);
    __m128i r_lo, r_hi;
    if (opaque) {
      r_lo = _mm_add_epi16(mul_lanes(src, a_lo, bias),
                           mul_lanes(d_lo, _mm_sub_epi16(full, a_lo), bias));
      r_hi = _mm_add_epi16(mul_lanes(src, a_hi, bias),
                           mul_lanes(d_hi, _mm_sub_epi16(full, a_hi), bias));
    } else {
      const __m128i s_lo = mul_lanes(src, a_lo, bias), s_hi = mul_lanes(src, a_hi, bias);
      // What of the pixel shows through: 255 less the taken colour's alpha (lane 3 of each).
      const __m128i i_lo =
          _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_lo, 0xff), 0xff));
      const __m128i i_hi =
          _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_hi, 0xff), 0xff));
      r_lo = _mm_add_epi16(s_lo, mul_lanes(d_lo, i_lo, bias));
      r_hi = _mm_add_epi16(s_hi, mul_lanes(d_hi, i_hi, bias));
    }
    // Saturating, as add_pair() does.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(r_lo, r_hi));
  }
  for (; x < n; ++x) {
    const std::uint32_t a = cover[x];
    if (opaque) {
      out[x] = a == 255 ? pixel : blend_opaque(pixel, a, out[x]);
    } else {
      out[x] = over_at(pixel, a, out[x]);
    }
  }
}

}  // namespace

void copy_rect(const std::uint8_t* from, std::size_t from_stride, std::uint8_t* to,
               std::size_t to_stride, const PixelRect& r) {
  const std::size_t bytes = static_cast<std::size_t>(r.x1 - r.x0) * 4;
  const std::size_t x = static_cast<std::size_t>(r.x0) * 4;
  for (int y = r.y0; y < r.y1; ++y) {
    const auto row = static_cast<std::size_t>(y);
    std::memcpy(to + row * to_stride + x, from + row * from_stride + x, bytes);
  }
}

void begin_direct_writes(const CanvasPixels& pixels) {
  if (pixels.cr) cairo_surface_flush(cairo_get_target(pixels.cr));
}

void end_direct_writes(const CanvasPixels& pixels, const PixelRect& changed) {
  if (!pixels.cr || changed.is_empty()) return;
  cairo_surface_mark_dirty_rectangle(cairo_get_target(pixels.cr), changed.x0 - pixels.x0,
                                     changed.y0 - pixels.y0, changed.x1 - changed.x0,
                                     changed.y1 - changed.y0);
}

void blend_row(const CanvasPixels& target, int y, const std::uint8_t* alpha, int alpha_x0,
               std::span<const std::pair<int, int>> runs, int x0, int x1, std::uint32_t pixel) {
  std::uint8_t* line = target.argb32 + static_cast<std::ptrdiff_t>(y - target.y0) * target.stride;
  for (const auto& [from, to] : runs) {
    const int a0 = std::max(from + alpha_x0, x0), a1 = std::min(to + alpha_x0, x1);
    if (a0 >= a1) continue;
    const std::uint8_t* cover = alpha - alpha_x0;
    if (target.alpha_only) {
      std::uint8_t* out = line - target.x0;
      for (int x = a0; x < a1; ++x) out[x] = add_coverage(out[x], cover[x]);
    } else {
      std::uint32_t* out = reinterpret_cast<std::uint32_t*>(line) - target.x0;
      blend_through(out + a0, cover + a0, a1 - a0, pixel);
    }
  }
}

void blend_spans(const CanvasPixels& target, int y, std::span<const CoverageSpan> spans, int x0,
                 int x1, std::uint32_t pixel) {
  std::uint8_t* line = target.argb32 + static_cast<std::ptrdiff_t>(y - target.y0) * target.stride;
  // Spans of one coverage work out the colour's share once, with the kind of blend chosen once
  // a row; spans of their own coverages go four pixels at a time.
  auto each = [&](auto&& uniform, auto&& own) {
    for (const CoverageSpan& s : spans) {
      if (s.x0 >= x1) break;
      const int from = std::max(s.x0, x0), to = std::min(s.x1, x1);
      if (from >= to) continue;
      if (s.levels) {
        own(from, to, s.levels + (from - s.x0));
      } else {
        uniform(from, to, std::uint32_t{s.level});
      }
    }
  };
  if (target.alpha_only) {
    std::uint8_t* out = line - target.x0;
    each(
        [out](int from, int to, std::uint32_t a) {
          for (int x = from; x < to; ++x) out[x] = add_coverage(out[x], a);
        },
        [out](int from, int to, const std::uint8_t* cover) {
          for (int x = from; x < to; ++x) out[x] = add_coverage(out[x], cover[x - from]);
        });
    return;
  }
  std::uint32_t* out = reinterpret_cast<std::uint32_t*>(line) - target.x0;
  auto own = [out, pixel](int from, int to, const std::uint8_t* cover) {
    blend_through(out + from, cover, to - from, pixel);
  };
  if (pixel >> 24 == 0xff) {
    each(
        [out, pixel](int from, int to, std::uint32_t a) {
          if (a == 255) {
            std::fill(out + from, out + to, pixel);
            return;
          }
          const std::uint32_t s_rb = mul_pair(pixel, a), s_ag = mul_pair(pixel >> 8, a);
          for (int x = from; x < to; ++x) out[x] = lay_over<mul_pair>(s_rb, s_ag, 255 - a, out[x]);
        },
        own);
    return;
  }
  each(
      [out, pixel](int from, int to, std::uint32_t a) {
        const std::uint32_t s_rb = mul_pair_pixman(pixel, a), s_ag = mul_pair_pixman(pixel >> 8, a);
        const std::uint32_t shows = 255 - (s_ag >> 16);
        for (int x = from; x < to; ++x) {
          out[x] = lay_over<mul_pair_pixman>(s_rb, s_ag, shows, out[x]);
        }
      },
      own);
}

void paint_coverage(const CanvasPixels& target, const CoverageMask& mask, std::uint32_t pixel,
                    const std::vector<PixelRect>& within) {
  if (within.empty() || mask.empty()) return;
  begin_direct_writes(target);
  const PixelRect& place = mask.place;
  PixelRect changed;
  for (const PixelRect& r : within) {
    changed = changed.united(r);
    for (int y = r.y0; y < r.y1; ++y) {
      const auto my = static_cast<std::size_t>(y - place.y0);
      const std::span<const std::pair<int, int>> runs(mask.runs.data() + mask.row_runs[my],
                                                      mask.runs.data() + mask.row_runs[my + 1]);
      blend_row(target, y, mask.alpha.data() + my * static_cast<std::size_t>(mask.stride), place.x0,
                runs, r.x0, r.x1, pixel);
    }
  }
  end_direct_writes(target, changed);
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
    // Cairo fills an opaque colour with its own blend of colour and pixel by coverage, which
    // is the one paint_coverage() uses for opaque colours.
    paint_coverage(target, mask, pixel, within);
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
