#pragma once
// Whether two shapes paint the same pixels, judged by value, and how far a shape's paint can
// reach. Both serve the renderer that repaints only what changed between frames.
#include "gui/geometry.h"
#include "gui/shape.h"

namespace quill::gui {

// True when both shapes are known to paint exactly alike. Shapes whose paint is code (a
// per-point stroke colour, a callback) can never be shown equal and compare unequal.
bool same_shape(const Shape& a, const Shape& b);
bool same_clipped_shape(const ClippedShape& a, const ClippedShape& b);

// A rectangle in points that holds every pixel the shape can touch, before anti-aliasing:
// outlines, miter corners and the ink of glyphs beyond their layout boxes included. Rect::nothing()
// for a shape that paints nothing; Rect::everything() when the reach is not known.
Rect paint_reach(const Shape& shape);

}  // namespace quill::gui
