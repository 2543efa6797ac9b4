#pragma once
// Writes the shapes of one frame as an SVG document: circles, line segments, paths, rectangles
// and text runs; other shape kinds are left out.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/shape.h"

namespace quill::svg {

// The whole document for a canvas of width x height points.
std::string shapes_to_svg(const std::vector<gui::ClippedShape>& shapes, float width, float height);
// The elements of one shape, each ended by a line feed; empty for kinds that are not written.
std::string shape_to_svg(const gui::Shape& shape);
// ` N="none"`, or ` N="#rrggbb"` (straight colour) and, for a translucent colour,
// ` N-opacity="..."`.
std::string svg_color_attr(std::string_view name, gui::Color32 color);
// Nothing for an invisible stroke; else the stroke colour attributes and ` stroke-width="..."`.
std::string svg_stroke_attrs(const gui::Stroke& stroke);
// Two decimals, then trailing zeros and a trailing point dropped: 12.5, 3, 0, -0, 100.
std::string svg_num(float value);
// The glyphs' characters as UTF-8.
std::string glyph_run_text(std::span<const gui::Glyph> glyphs);

}  // namespace quill::svg
