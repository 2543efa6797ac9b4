/*
 * Converts theme styles and colours to and from their text forms, compares themes and tells dark
 * ones from light. Style lookup by name goes through theme_style_name, so both directions share
 * one table.
 */
#include "records/theme.h"

#include <array>
#include <cstdio>

#include "records/text.h"

namespace quill {

namespace {

// Indexed by the value of ThemeStyle, so the order must follow the enumeration.
constexpr std::array<std::string_view, 4> kStyleNames = {"standard", "pencil-art", "sketch",
                                                         "editorial"};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view theme_style_name(ThemeStyle style) {
  return kStyleNames[static_cast<std::size_t>(style)];
}

std::optional<ThemeStyle> theme_style_from_name(std::string_view name) {
  for (ThemeStyle style : kAllThemeStyles) {
    if (theme_style_name(style) == name) return style;
  }
  return std::nullopt;
}

std::optional<Color> parse_hex_color(std::string_view text) {
  // White space goes before the "#" signs, so a space after a "#" stays and makes the text
  // invalid.
  std::string_view s = trim_white_space(text);
  while (s.starts_with('#')) s.remove_prefix(1);
  if (s.size() != 6) return std::nullopt;
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    int hi = hex_digit(s[2 * i]);
    int lo = hex_digit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "8f" gives 8 * 16 + 15 = 143.
    channels[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Color{channels[0], channels[1], channels[2], 255};
}

std::string color_to_hex(Color c) {
  // Exactly "#", six digits and the closing zero.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

bool theme_equal(const Theme& a, const Theme& b) {
  return a == b;
}

bool themes_equal(const std::vector<Theme>& a, const std::vector<Theme>& b) {
  return a == b;
}

bool theme_is_dark(const Theme& theme) {
  // (0.299 R + 0.587 G + 0.114 B) / 255 < 0.5, in exact integer arithmetic so that a background
  // lying right on the boundary is decided the same way on every machine.
  const Color& c = theme.background;
  // The weights add up to 1000 and 127500 is half of 255 * 1000: grey 127 gives 127000 and is
  // dark, grey 128 gives 128000 and is not.
  return 299 * c.r + 587 * c.g + 114 * c.b < 127500;
}

}  // namespace quill
