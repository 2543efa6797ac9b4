/*
 * Converts 8-bit sRGB channels to linear light and back, and builds the premultiplied colour
 * operations on that pair. Fading is the exception: it scales the stored bytes directly.
 */
#include "gui/color.h"

#include <algorithm>
#include <cmath>

namespace quill::gui {

float linear_from_gamma_u8(std::uint8_t c) {
  // The constants are those of the sRGB curve scaled by 255, such as 12.92 × 255 = 3294.6, so the
  // byte needs no division first.
  if (c <= 10) return static_cast<float>(c) / 3294.6f;
  return std::pow((static_cast<float>(c) + 14.025f) / 269.025f, 2.4f);
}

std::uint8_t gamma_u8_from_linear(float l) {
  // Written as a negation so that NaN gives 0 too.
  if (!(l > 0.0f)) return 0;
  if (l <= 0.0031308f) return static_cast<std::uint8_t>(l * 3294.6f + 0.5f);
  if (l <= 1.0f) {
    float v = 269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  }
  return 255;
}

Color32 Color32::from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                        std::uint8_t a) {
  if (a == 255) return from_rgb(r, g, b);
  if (a == 0) return kTransparent;
  float k = static_cast<float>(a) / 255.0f;
  // White at alpha 128 is stored as 188, not 128, because the scaling happens in linear light.
  return {gamma_u8_from_linear(linear_from_gamma_u8(r) * k),
          gamma_u8_from_linear(linear_from_gamma_u8(g) * k),
          gamma_u8_from_linear(linear_from_gamma_u8(b) * k), a};
}

Color32 Color32::gamma_multiply(float k) const {
  auto f = [k](std::uint8_t c) {
    float v = static_cast<float>(c) * k + 0.5f;
    if (!(v > 0.0f)) return std::uint8_t{0};
    return static_cast<std::uint8_t>(std::min(v, 255.0f));
  };
  return {f(r), f(g), f(b), f(a)};
}

std::array<std::uint8_t, 4> Color32::to_srgba_unmultiplied() const {
  if (a == 255) return {r, g, b, a};
  // Avoids the division by zero below; any colour left in the channels is dropped.
  if (a == 0) return {0, 0, 0, 0};
  float k = static_cast<float>(a) / 255.0f;
  return {gamma_u8_from_linear(linear_from_gamma_u8(r) / k),
          gamma_u8_from_linear(linear_from_gamma_u8(g) / k),
          gamma_u8_from_linear(linear_from_gamma_u8(b) / k), a};
}

}  // namespace quill::gui
