#pragma once
// The style-dependent marks of the week chart: its bars and its horizontal rules.
#include <cstdint>

#include "gui/geometry.h"
#include "gui/painter.h"
#include "records/theme.h"

namespace quill::ui {

// One bar whose bottom edge is the chart's baseline (never outlined by the hand-drawn styles).
// `index` is one more than the day's position and seeds the hand-drawn edges.
void paint_style_bar(gui::Painter& painter, const gui::Rect& rect, bool highlighted,
                     const Theme& theme, std::uint32_t index);

// A horizontal rule: the baseline when emphasised, a grid line otherwise.
void paint_style_line(gui::Painter& painter, bool emphasised, const Theme& theme,
                      std::uint32_t seed, gui::Pos2 from, gui::Pos2 to);

// Radius of the rounded top corners of a standard bar of height h: min(h, 5), whole, not below 0.
std::uint8_t standard_bar_radius(float h);

}  // namespace quill::ui
