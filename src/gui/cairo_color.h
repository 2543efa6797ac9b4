#pragma once
// Our premultiplied colours as Cairo sources.
#include <cairo.h>

#include <algorithm>

#include "gui/color.h"

namespace quill::gui {

// Cairo's sources are straight colour and it premultiplies them again itself, so the stored
// premultiplied value must reach the pixels unchanged: divide by alpha in the stored 8-bit
// space. Undoing the premultiplication through linear light instead darkens every faded
// colour.
struct CairoRgba {
  double r, g, b, a;
};

inline CairoRgba cairo_rgba(Color32 c) {
  if (c.a == 0) return {0, 0, 0, 0};
  const double a = c.a;
  auto un = [a](std::uint8_t v) { return std::min(1.0, v / a); };
  return {un(c.r), un(c.g), un(c.b), a / 255.0};
}

inline void set_source(cairo_t* cr, Color32 c) {
  const CairoRgba s = cairo_rgba(c);
  cairo_set_source_rgba(cr, s.r, s.g, s.b, s.a);
}

}  // namespace quill::gui
