#pragma once
// A named colour theme: nine opaque colours and one of four drawing styles.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// 8-bit RGBA; every colour a theme holds is opaque.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

enum class ThemeStyle : std::uint8_t { Standard = 0, PencilArt = 1, Sketch = 2, Editorial = 3 };

inline constexpr ThemeStyle kAllThemeStyles[] = {ThemeStyle::Standard, ThemeStyle::PencilArt,
                                                 ThemeStyle::Sketch, ThemeStyle::Editorial};

struct Theme {
  std::string name;
  ThemeStyle style = ThemeStyle::Standard;
  Color focus, short_break, long_break, background, surface, muted, text, text_dim, accent;
  // Name, style and all nine colours (all four channels) equal.
  friend bool operator==(const Theme&, const Theme&) = default;
};

// The style's name in JSON: "standard", "pencil-art", "sketch", "editorial".
std::string_view theme_style_name(ThemeStyle style);
std::optional<ThemeStyle> theme_style_from_name(std::string_view name);

// "#8fd1ff", " 8FD1FF ", "##8fd1ff" -> opaque colour; anything but six hex digits -> none.
std::optional<Color> parse_hex_color(std::string_view text);
// "#" and six lower-case hex digits; alpha is never written.
std::string color_to_hex(Color c);

// Name, style and all nine colours (all four channels) equal.
bool theme_equal(const Theme& a, const Theme& b);
// Same length, and each theme equal to the other's at its place.
bool themes_equal(const std::vector<Theme>& a, const std::vector<Theme>& b);

// Luminance of the background below one half.
bool theme_is_dark(const Theme& theme);

}  // namespace quill
