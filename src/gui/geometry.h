/*
 * Supplies the small value types that layout and drawing calculate with: a 2D vector that doubles
 * as a position, a rectangle held as two corners, and alignments. Operations return new values,
 * apart from the compound assignments. A rectangle's corners are not forced into order, so an
 * inverted one stands for an empty area and is_positive() tells the two apart. Because y grows
 * downwards, Min means left or top and Max means right or bottom.
 */
#pragma once
// Points, vectors, rectangles and alignment in points, y downwards.
#include <algorithm>
#include <cmath>
#include <limits>

namespace quill::gui {

struct Vec2 {
  float x = 0, y = 0;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  static constexpr Vec2 splat(float v) { return {v, v}; }

  // hypot avoids overflow in the intermediate squares, which length_sq() can run into; the squared
  // form saves the root when lengths are just compared.
  float length() const { return std::hypot(x, y); }
  float length_sq() const { return x * x + y * y; }
  // Zero stays zero.
  Vec2 normalized() const {
    float l = length();
    // The test also sends a NaN length to zero, as NaN > 0 is false.
    return l > 0 ? Vec2{x / l, y / l} : Vec2{};
  }
  // Turned a quarter clockwise on screen.
  constexpr Vec2 rot90() const { return {-y, x}; }
  // Radians from the x axis; with y downwards, growing angles turn clockwise on screen, so a
  // quarter turn points down.
  static Vec2 angled(float angle) { return {std::cos(angle), std::sin(angle)}; }

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float k) const { return {x * k, y * k}; }
  constexpr Vec2 operator/(float k) const { return {x / k, y / k}; }
  constexpr Vec2& operator+=(Vec2 o) { return *this = *this + o; }
  constexpr Vec2& operator-=(Vec2 o) { return *this = *this - o; }
  friend constexpr Vec2 operator*(float k, Vec2 v) { return v * k; }
  friend constexpr bool operator==(Vec2, Vec2) = default;
};

// A position; the same numbers as a vector, named for readability.
using Pos2 = Vec2;

inline float distance(Pos2 a, Pos2 b) {
  return (a - b).length();
}
// t is not clamped: between x = 0 and x = 10, t = 1.5 gives 15.
inline Pos2 lerp(Pos2 a, Pos2 b, float t) {
  return a + (b - a) * t;
}

// Holds whatever corners it is given; from_two_pos() is the constructor that sorts them.
struct Rect {
  Pos2 min, max;

  static constexpr Rect from_min_max(Pos2 min, Pos2 max) { return {min, max}; }
  static constexpr Rect from_min_size(Pos2 min, Vec2 size) { return {min, min + size}; }
  static constexpr Rect from_center_size(Pos2 c, Vec2 size) {
    return {c - size * 0.5f, c + size * 0.5f};
  }
  static constexpr Rect from_two_pos(Pos2 a, Pos2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  }
  // Covers the whole plane; the clip of "no clipping".
  static constexpr Rect everything() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{-inf, -inf}, {inf, inf}};
  }
  // Contains nothing; extending it by a point gives that point.
  static constexpr Rect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }

  // Negative for an inverted rectangle, and minus infinity for nothing().
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return max - min; }
  // NaN for everything() and nothing(), where opposite infinities are added.
  constexpr Pos2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  constexpr Pos2 left_top() const { return min; }
  constexpr Pos2 right_top() const { return {max.x, min.y}; }
  constexpr Pos2 left_bottom() const { return {min.x, max.y}; }
  constexpr Pos2 right_bottom() const { return max; }
  // Strict on both axes, so a rectangle of zero width or height doesn't count.
  constexpr bool is_positive() const { return min.x < max.x && min.y < max.y; }
  // All four edges are inside, so a point on an edge shared by two neighbours belongs to both.
  constexpr bool contains(Pos2 p) const {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
  }
  // Touching counts: x ranges 0 to 10 and 10 to 20 intersect, although their common part has no
  // width.
  constexpr bool intersects(const Rect& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
  // Disjoint rectangles give an inverted result: 0 to 10 with 20 to 30 yields min 20 and max 10.
  // Check is_positive() before using it as an area.
  constexpr Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
            {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  // The bounding box of both, including the gap between them. Starting from nothing() works
  // because its infinities lose each comparison with a finite corner.
  constexpr Rect union_with(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)},
            {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  constexpr Rect extended(Pos2 p) const { return union_with({p, p}); }
  // Moves each edge by d, so the size changes by 2d. There is no stop at zero: a width of 10
  // shrunk by 6 becomes -2.
  constexpr Rect expand(float d) const { return {min - Vec2::splat(d), max + Vec2::splat(d)}; }
  constexpr Rect expand2(Vec2 d) const { return {min - d, max + d}; }
  constexpr Rect shrink(float d) const { return expand(-d); }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

enum class Align { Min, Center, Max };

// Which point of a box sits on an anchor position.
struct Align2 {
  Align x = Align::Min, y = Align::Min;

  // The rectangle of the given size placed so that its aligned point is at pos.
  constexpr Rect anchor_size(Pos2 pos, Vec2 size) const {
    // With pos.x = 100 and a width of 40, left is 100 for Min, 80 for Center and 60 for Max.
    float left = x == Align::Min      ? pos.x
                 : x == Align::Center ? pos.x - size.x * 0.5f
                                      : pos.x - size.x;
    float top = y == Align::Min      ? pos.y
                : y == Align::Center ? pos.y - size.y * 0.5f
                                     : pos.y - size.y;
    return Rect::from_min_size({left, top}, size);
  }
  friend constexpr bool operator==(Align2, Align2) = default;
};

// The names give the horizontal part first, then the vertical, in the order of Align2's fields.
inline constexpr Align2 kLeftTop{Align::Min, Align::Min};
inline constexpr Align2 kCenterTop{Align::Center, Align::Min};
inline constexpr Align2 kRightTop{Align::Max, Align::Min};
inline constexpr Align2 kLeftCenter{Align::Min, Align::Center};
inline constexpr Align2 kCenterCenter{Align::Center, Align::Center};
inline constexpr Align2 kRightCenter{Align::Max, Align::Center};
inline constexpr Align2 kLeftBottom{Align::Min, Align::Max};
inline constexpr Align2 kCenterBottom{Align::Center, Align::Max};
inline constexpr Align2 kRightBottom{Align::Max, Align::Max};

}  // namespace quill::gui
