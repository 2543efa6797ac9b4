/*
 * Paints a chart's bars and rules in one of four looks, chosen by theme.style on each call. The
 * hand-drawn looks get their edges from wobbly_line with seeds based on the caller's index or
 * seed, so a mark of unchanged size and place keeps its shape from frame to frame instead of
 * shimmering. paint_style_bar turns away non-finite rectangles before the bar helpers run, and
 * those helpers rely on that check.
 */
#include "ui/kit/chart_style.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/kit/colors.h"
#include "ui/kit/geometry.h"

namespace quill::ui {
namespace {

using gui::Color32;
using gui::CornerRadius;
using gui::Pos2;
using gui::Rect;
using gui::Stroke;

// 45° hatching from the bottom-left corner of the box (x0, bottom) of width w and height h:
// segments at o = first, first + 4 or 6, … for as long as the diagonal still crosses the box.
void hatch(gui::Painter& painter, float x0, float bottom, float w, float h, float first,
           float spacing, Stroke stroke) {
  // The cap only matters for absurdly large boxes, where o would stop growing.
  for (int k = 0; k < 100000; ++k) {
    // Worked out from k each time, so that rounding errors do not add up along the box.
    float o = first + spacing * static_cast<float>(k);
    // Negated so that a NaN extent ends the loop at once.
    if (!(w + h > o)) break;
    // p and q clip the diagonal to the box, as distances from x0. With w = 10, h = 6 and o = 8, p
    // is 2 and q is 8: the segment runs from the top edge at x0 + 2 down to the bottom edge at x0
    // + 8.
    float p = std::max(o - h, 0.0f);
    float q = std::min(o, w);
    painter.line_segment({x0 + p, bottom - (o - p)}, {x0 + q, bottom - (o - q)}, stroke);
  }
}

bool is_finite(const Rect& r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) &&
         std::isfinite(r.max.y);
}

void pencil_bar(gui::Painter& painter, const Rect& r, bool highlighted, const Theme& theme,
                std::uint32_t i) {
  float w = r.width(), h = r.height();
  Color32 fill = highlighted ? to_color32(theme.focus)
                             : mix_color(Color32::kWhite, to_color32(theme.focus), 0.6f);
  painter.rect_filled(r, {}, fill);

  // Hatching starts 52% of the way across, so a bar 50 wide is shaded over its right 24.
  float q = r.min.x + 0.52f * w;
  float hatch_w = r.max.x - q;
  hatch(painter, q, r.max.y, hatch_w, h, 2.8f, 4.0f,
        Stroke(0.9f, mix_color(fill, PENCIL_INK, 0.55f)));

  const Pos2 left_edge[2] = {r.left_bottom(), r.left_top()};
  // The top stroke overshoots the bar by 1.5 on both sides; the bottom gets no stroke at all.
  const Pos2 top_edge[2] = {{r.min.x - 1.5f, r.min.y}, {r.max.x + 1.5f, r.min.y}};
  const Pos2 right_edge[2] = {r.right_top(), r.right_bottom()};
  const Pos2* edges[3] = {left_edge, top_edge, right_edge};
  // A heavy pass and a light pass over the same three edges, each edge with its own seed.
  for (auto [first_seed, width] : {std::pair{8u * i, 1.7f}, std::pair{8u * i + 4u, 0.9f}}) {
    // Bar i uses seeds 8i to 8i + 2 for the heavy pass and 8i + 4 to 8i + 6 for the light one. For
    // i = 1 these are 8 to 10 and 12 to 14, and the next bar starts clear of them at 16.
    for (std::uint32_t e = 0; e < 3; ++e) {
      painter.line(wobbly_line(first_seed + e, edges[e][0], edges[e][1], 0.8f),
                   Stroke(width, PENCIL_INK));
    }
  }
}

void sketch_bar(gui::Painter& painter, const Rect& r, bool highlighted, const Theme& theme,
                std::uint32_t i) {
  float w = r.width(), h = r.height();
  Color32 focus = to_color32(theme.focus);
  // scale_color fades alpha too, so the fill is translucent and what lies behind shows through.
  painter.rect_filled(r, CornerRadius::same(2), scale_color(focus, highlighted ? 0.3f : 0.12f));
  hatch(painter, r.min.x, r.max.y, w, h, 4.2f, 6.0f,
        Stroke(1.0f, scale_color(focus, highlighted ? 0.75f : 0.4f)));

  // The edges are joined into one polyline, up the left side, across and down the right, so the
  // small gaps between separately wobbled edges are bridged by the stroke.
  std::vector<Pos2> outline;
  auto append = [&](std::uint32_t seed, Pos2 from, Pos2 to) {
    std::vector<Pos2> pts = wobbly_line(seed, from, to, 1.1f);
    outline.insert(outline.end(), pts.begin(), pts.end());
  };
  // Four seeds are set aside per bar and three used: bar 1 takes 4, 5 and 6, and bar 2 starts at
  // 8.
  append(4u * i, r.left_bottom(), r.left_top());
  append(4u * i + 1u, r.left_top(), r.right_top());
  append(4u * i + 2u, r.right_top(), r.right_bottom());
  painter.line(std::move(outline), Stroke(highlighted ? 2.4f : 1.6f, focus));
}

}  // namespace

std::uint8_t standard_bar_radius(float h) {
  float r = std::floor(std::min(h, 5.0f));
  // Heights of 3.7 and 12 give 3 and 5. Testing before the cast matters, since converting a
  // negative or NaN float to an unsigned type is undefined; both give 0 here.
  return r > 0.0f ? static_cast<std::uint8_t>(r) : 0;
}

void paint_style_bar(gui::Painter& painter, const Rect& rect, bool highlighted, const Theme& theme,
                     std::uint32_t index) {
  // Hatching loops over the box's extent: an infinite one would never end.
  if (!is_finite(rect)) return;
  // Serves the standard and editorial bars; the hand-drawn helpers work out their own fills from
  // theme.focus.
  Color32 plain_fill = mix_color(theme.surface, theme.focus, 0.55f);
  Color32 fill = highlighted ? to_color32(theme.focus) : plain_fill;
  switch (theme.style) {
    case ThemeStyle::Standard: {
      std::uint8_t radius = standard_bar_radius(rect.height());
      painter.rect_filled(rect, CornerRadius{radius, radius, 0, 0}, fill);
      break;
    }
    case ThemeStyle::Editorial:
      // An inside stroke keeps the border within the rect, so the bar's height still matches its
      // value.
      painter.rect(rect, {}, fill, Stroke(1.6f, EDITORIAL_INK), gui::StrokeKind::Inside);
      break;
    case ThemeStyle::PencilArt:
      pencil_bar(painter, rect, highlighted, theme, index);
      break;
    case ThemeStyle::Sketch:
      sketch_bar(painter, rect, highlighted, theme, index);
      break;
  }
}

void paint_style_line(gui::Painter& painter, bool emphasised, const Theme& theme,
                      std::uint32_t seed, Pos2 from, Pos2 to) {
  // Grid lines lie 35% of the way from surface to muted. The standard baseline goes to 75% at the
  // same width, so colour alone sets it apart.
  Color32 plain = mix_color(theme.surface, theme.muted, 0.35f);
  switch (theme.style) {
    case ThemeStyle::Standard:
      painter.line_segment(
          from, to,
          Stroke(1.0f, emphasised ? mix_color(theme.surface, theme.muted, 0.75f) : plain));
      break;
    case ThemeStyle::Editorial:
      painter.line_segment(from, to,
                           emphasised ? Stroke(1.6f, EDITORIAL_INK) : Stroke(1.0f, plain));
      break;
    case ThemeStyle::PencilArt:
      painter.line(wobbly_line(seed, from, to, 0.8f),
                   emphasised ? Stroke(1.8f, PENCIL_INK) : Stroke(1.0f, plain));
      break;
    case ThemeStyle::Sketch:
      if (emphasised) {
        painter.line(wobbly_line(seed, from, to, 0.9f), Stroke(1.4f, to_color32(theme.text_dim)));
      } else {
        painter.dashed_line(wobbly_line(seed, from, to, 0.9f), Stroke(1.0f, plain), 6.0f, 4.0f);
      }
      break;
  }
}

}  // namespace quill::ui
