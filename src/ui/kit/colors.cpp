/*
 * Blends and fades colours channel by channel, bringing each result into 0..255 before it is
 * narrowed to a byte. The overloads for theme colours convert through to_color32 and then share
 * the arithmetic of the toolkit-colour versions.
 */
#include "ui/kit/colors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quill::ui {
namespace {

std::uint8_t mix_channel(std::uint8_t a, std::uint8_t b, float f) {
  float fa = static_cast<float>(a);
  // Mixing 200 towards 100 with f = 0.25 gives 175. A fraction outside 0..1 overshoots until the
  // clamp below stops it.
  float v = std::round(fa + (static_cast<float>(b) - fa) * f);
  // NaN (a NaN fraction) falls to 0 like any value below the range.
  if (!(v > 0.0f)) return 0;
  return static_cast<std::uint8_t>(std::min(v, 255.0f));
}

std::uint8_t scale_channel(std::uint8_t c, float k) {
  // Scaling 255 by 0.12 gives 30.6, plus 0.5 is 31.1, cut to 31.
  float v = static_cast<float>(c) * k + 0.5f;
  if (!(v > 0.0f)) return 0;
  return static_cast<std::uint8_t>(std::min(v, 255.0f));
}

}  // namespace

gui::Color32 to_color32(Color c) {
  return gui::Color32::from_rgba_unmultiplied(c.r, c.g, c.b, c.a);
}

gui::Color32 mix_color(gui::Color32 a, gui::Color32 b, float f) {
  return gui::Color32::from_rgb(mix_channel(a.r, b.r, f), mix_channel(a.g, b.g, f),
                                mix_channel(a.b, b.b, f));
}

gui::Color32 mix_color(Color a, Color b, float f) {
  return mix_color(to_color32(a), to_color32(b), f);
}

gui::Color32 scale_color(gui::Color32 c, float k) {
  // With premultiplied channels, one factor on all four fades the colour without shifting its hue.
  return gui::Color32::from_rgba_premultiplied(scale_channel(c.r, k), scale_channel(c.g, k),
                                               scale_channel(c.b, k), scale_channel(c.a, k));
}

gui::Color32 scale_color(Color c, float k) {
  return scale_color(to_color32(c), k);
}

std::optional<gui::Color32> style_ink(ThemeStyle style) {
  // Without a default case, a compiler can warn when an enumerator is left out.
  switch (style) {
    case ThemeStyle::PencilArt:
      return PENCIL_INK;
    case ThemeStyle::Editorial:
      return EDITORIAL_INK;
    case ThemeStyle::Standard:
    case ThemeStyle::Sketch:
      break;
  }
  return std::nullopt;
}

}  // namespace quill::ui
