#pragma once
// Colours as the toolkit passes them around: 8-bit RGBA in sRGB gamma space with the alpha
// premultiplied in linear light, so that a faded colour keeps its perceived hue.
#include <array>
#include <cstdint>

namespace quill::gui {

// sRGB transfer function on 0..255 gamma values and 0..1 linear values.
float linear_from_gamma_u8(std::uint8_t c);
// 0 below 0, 255 above 1; rounded half up in between.
std::uint8_t gamma_u8_from_linear(float l);

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r, g, b, 255};
  }
  static constexpr Color32 from_gray(std::uint8_t l) { return {l, l, l, 255}; }
  static constexpr Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                   std::uint8_t a) {
    return {r, g, b, a};
  }
  // Straight colour to premultiplied: each channel goes to linear light, is multiplied by
  // a / 255 and comes back to gamma. Alpha 0 gives the transparent colour.
  static Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                        std::uint8_t a);
  static constexpr Color32 from_black_alpha(std::uint8_t a) { return {0, 0, 0, a}; }
  static Color32 from_white_alpha(std::uint8_t a) {
    return from_rgba_unmultiplied(255, 255, 255, a);
  }

  constexpr bool is_opaque() const { return a == 255; }
  constexpr bool is_transparent() const { return r == 0 && g == 0 && b == 0 && a == 0; }

  // Fades the colour: every channel (alpha too) times k, plus 0.5, cut to a whole number and
  // clamped to 0..255.
  Color32 gamma_multiply(float k) const;
  // Straight RGBA back from premultiplied, through linear light.
  std::array<std::uint8_t, 4> to_srgba_unmultiplied() const;

  friend constexpr bool operator==(Color32, Color32) = default;

  static const Color32 kTransparent;
  static const Color32 kBlack;
  static const Color32 kWhite;
  static const Color32 kRed;
  static const Color32 kGreen;
  static const Color32 kBlue;
  static const Color32 kGray;
  // Stands for "the colour the text shape supplies" in a text format; never drawn as itself.
  static const Color32 kPlaceholder;
};

inline constexpr Color32 Color32::kTransparent{0, 0, 0, 0};
inline constexpr Color32 Color32::kBlack{0, 0, 0, 255};
inline constexpr Color32 Color32::kWhite{255, 255, 255, 255};
inline constexpr Color32 Color32::kRed{255, 0, 0, 255};
inline constexpr Color32 Color32::kGreen{0, 255, 0, 255};
inline constexpr Color32 Color32::kBlue{0, 0, 255, 255};
inline constexpr Color32 Color32::kGray{160, 160, 160, 255};
inline constexpr Color32 Color32::kPlaceholder{64, 254, 0, 128};

}  // namespace quill::gui
