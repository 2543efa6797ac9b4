#pragma once
// Outline descriptions shared by shapes and text formats.
#include <cstdint>
#include <functional>
#include <utility>

#include "gui/color.h"
#include "gui/geometry.h"

namespace quill::gui {

struct Stroke {
  float width = 0;
  Color32 color = Color32::kTransparent;

  constexpr Stroke() = default;
  constexpr Stroke(float w, Color32 c) : width(w), color(c) {}
  // Draws nothing: no width or a fully transparent colour.
  constexpr bool is_empty() const { return !(width > 0) || color.is_transparent(); }
  // The width it draws: 0 when it draws nothing.
  constexpr float drawn_width() const { return is_empty() ? 0.0f : width; }
  friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

// Where an outline lies relative to the edge of a rectangle.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

// Radii of a rectangle's four corners, in whole points.
struct CornerRadius {
  std::uint8_t nw = 0, ne = 0, sw = 0, se = 0;

  static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
  constexpr bool is_zero() const { return nw == 0 && ne == 0 && sw == 0 && se == 0; }
  friend constexpr bool operator==(CornerRadius, CornerRadius) = default;
};

// A path's outline colour: one solid colour, or one computed for each point from the point and
// the path's bounding rectangle.
struct PathStroke {
  float width = 0;
  Color32 color = Color32::kTransparent;
  std::function<Color32(const Rect& bounds, Pos2 point)> per_point;

  PathStroke() = default;
  PathStroke(float w, Color32 c) : width(w), color(c) {}
  PathStroke(const Stroke& s)
      : width(s.width), color(s.color) {}  // NOLINT: a stroke is a path stroke
  PathStroke(float w, std::function<Color32(const Rect&, Pos2)> f)
      : width(w), per_point(std::move(f)) {}

  bool is_per_point() const { return static_cast<bool>(per_point); }
  bool is_empty() const { return !(width > 0) || (!per_point && color.is_transparent()); }
  // The width it draws: 0 when it draws nothing.
  float drawn_width() const { return is_empty() ? 0.0f : width; }
};

}  // namespace quill::gui
