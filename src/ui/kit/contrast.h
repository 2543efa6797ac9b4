#pragma once
// How well two colours tell apart, and the keyboard ring's colour chosen by it.
#include "gui/color.h"
#include "records/theme.h"

namespace quill::ui {

// The contrast ratio of two opaque colours (1 for equal colours, 21 for black on white), from
// their relative luminances in the sRGB space.
float contrast_ratio(gui::Color32 a, gui::Color32 b);

// The least contrast a focus ring keeps against what it stands beside.
inline constexpr float kRingContrast = 3.0f;

// The colour of the keyboard's ring: the style's ink or the text colour when that stands out at
// kRingContrast against the page (background and surface) and the filled buttons (accent),
// else the grey that stands out most from the buttons among those that keep kRingContrast
// against the page.
gui::Color32 focus_ring_color(const Theme& theme);

}  // namespace quill::ui
