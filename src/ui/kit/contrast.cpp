#include "ui/kit/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "ui/kit/colors.h"

namespace quill::ui {
namespace {

double linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(gui::Color32 c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The weakest contrast of the ring against the colours it must stand out from.
float worst_contrast(gui::Color32 ring, std::initializer_list<Color> beside) {
  float worst = 21.0f;
  for (Color c : beside) worst = std::min(worst, contrast_ratio(ring, to_color32(c)));
  return worst;
}

}  // namespace

float contrast_ratio(gui::Color32 a, gui::Color32 b) {
  const double la = luminance(a), lb = luminance(b);
  return static_cast<float>((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
}

gui::Color32 focus_ring_color(const Theme& theme) {
  const auto all = {theme.background, theme.surface, theme.accent};
  const auto page = {theme.background, theme.surface};
  const std::optional<gui::Color32> ink = style_ink(theme.style);
  for (gui::Color32 own : {ink.value_or(to_color32(theme.text)), to_color32(theme.text)}) {
    if (worst_contrast(own, all) >= kRingContrast) return own;
  }
  // Else the grey that stands out most from the button among those that stand out from the
  // page; a dark page with a bright button (or the reverse) may allow no colour 3:1 from both,
  // and the gap between ring and button, in the page's colour, then tells them apart.
  gui::Color32 best = to_color32(theme.text);
  float best_page = -1.0f, best_button = -1.0f;
  for (int level = 0; level <= 255; ++level) {
    const auto v = static_cast<std::uint8_t>(level);
    const gui::Color32 grey = gui::Color32::from_rgb(v, v, v);
    const float on_page = std::min(worst_contrast(grey, page), kRingContrast);
    const float on_button = worst_contrast(grey, {theme.accent});
    if (on_page > best_page || (on_page == best_page && on_button > best_button)) {
      best = grey;
      best_page = on_page;
      best_button = on_button;
    }
  }
  return best;
}

}  // namespace quill::ui
