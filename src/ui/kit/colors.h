#pragma once
// The colour arithmetic every page shares: blending, fading and the outline inks of the styles.
#include <optional>

#include "gui/color.h"
#include "records/theme.h"

namespace quill::ui {

// Outline inks of the pencil-art and editorial styles.
inline constexpr gui::Color32 PENCIL_INK = gui::Color32::from_rgb(0x10, 0x0e, 0x14);
inline constexpr gui::Color32 EDITORIAL_INK = gui::Color32::from_rgb(0x14, 0x14, 0x13);

// A theme colour as the toolkit paints it (premultiplied; theme colours are opaque).
gui::Color32 to_color32(Color c);

// Per red, green and blue channel a + (b - a) * f, rounded half away from zero and clamped to
// 0..255; the result is always opaque.
gui::Color32 mix_color(gui::Color32 a, gui::Color32 b, float f);
gui::Color32 mix_color(Color a, Color b, float f);

// Fades a colour: all four channels times k, plus 0.5, cut to a whole number, clamped to 0..255.
gui::Color32 scale_color(gui::Color32 c, float k);
gui::Color32 scale_color(Color c, float k);

// The ink that outlines shapes in this style; standard and sketch draw no outlines.
std::optional<gui::Color32> style_ink(ThemeStyle style);

}  // namespace quill::ui
