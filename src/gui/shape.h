#pragma once
// What a frame paints: a list of shapes, each with the clip rectangle it was painted under.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "gui/color.h"
#include "gui/galley.h"
#include "gui/geometry.h"
#include "gui/stroke.h"

namespace quill::gui {

// A texture known to the renderer; 0 is "no texture" (plain white).
using TextureId = std::uint64_t;

struct Vertex {
  Pos2 pos;
  Pos2 uv;  // 0..1 across the texture
  Color32 color = Color32::kWhite;
};

// Triangles with a colour per vertex, optionally textured (the colour then tints the texture).
struct Mesh {
  std::vector<std::uint32_t> indices;
  std::vector<Vertex> vertices;
  TextureId texture_id = 0;

  void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    indices.insert(indices.end(), {a, b, c});
  }
  void colored_vertex(Pos2 pos, Color32 color) { vertices.push_back({pos, {0, 0}, color}); }
  // Two triangles covering the rectangle, the texture's uv rectangle stretched over it.
  void add_rect_with_uv(const Rect& rect, const Rect& uv, Color32 color);
  bool is_empty() const { return indices.empty(); }
};

struct EmptyShape {};

struct CircleShape {
  Pos2 center;
  float radius = 0;
  Color32 fill = Color32::kTransparent;
  Stroke stroke;
};

struct EllipseShape {
  Pos2 center;
  Vec2 radius;
  Color32 fill = Color32::kTransparent;
  Stroke stroke;
};

struct LineSegmentShape {
  std::array<Pos2, 2> points;
  Stroke stroke;
};

struct PathShape {
  std::vector<Pos2> points;
  bool closed = false;
  // Filling needs a closed path.
  Color32 fill = Color32::kTransparent;
  PathStroke stroke;
};

struct RectShape {
  Rect rect;
  CornerRadius corner_radius;
  Color32 fill = Color32::kTransparent;
  Stroke stroke;
  StrokeKind stroke_kind = StrokeKind::Middle;
};

struct TextShape {
  // Top-left corner of the galley.
  Pos2 pos;
  std::shared_ptr<const Galley> galley;
  // Colour of the sections whose colour is the placeholder.
  Color32 fallback_color = Color32::kGray;
  // Replaces every section's colour.
  std::optional<Color32> override_text_color;
  float opacity_factor = 1.0f;
  Stroke underline;
  // Rotation about pos, clockwise in radians.
  float angle = 0;
};

struct MeshShape {
  std::shared_ptr<const Mesh> mesh;
};

struct QuadraticBezierShape {
  std::array<Pos2, 3> points;
  bool closed = false;
  Color32 fill = Color32::kTransparent;
  PathStroke stroke;
};

struct CubicBezierShape {
  std::array<Pos2, 4> points;
  bool closed = false;
  Color32 fill = Color32::kTransparent;
  PathStroke stroke;
};

struct Shape;

struct ListShape {
  std::vector<Shape> shapes;
};

struct Shape {
  using Kind =
      std::variant<EmptyShape, CircleShape, EllipseShape, LineSegmentShape, PathShape, RectShape,
                   TextShape, MeshShape, QuadraticBezierShape, CubicBezierShape, ListShape>;
  Kind kind;

  Shape() = default;
  template <class T>
  requires std::is_constructible_v<Kind, T&&> &&
      (!std::is_same_v<std::decay_t<T>, Shape>)Shape(T&& k)
      : kind(std::forward<T>(k)) {}  // NOLINT: every kind is a shape

  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  template <class T>
  T* as() {
    return std::get_if<T>(&kind);
  }

  static Shape circle_filled(Pos2 center, float radius, Color32 fill);
  static Shape circle_stroke(Pos2 center, float radius, Stroke stroke);
  static Shape circle(Pos2 center, float radius, Color32 fill, Stroke stroke);
  static Shape line_segment(Pos2 a, Pos2 b, Stroke stroke);
  static Shape hline(float x0, float x1, float y, Stroke stroke);
  static Shape vline(float x, float y0, float y1, Stroke stroke);
  // Open polyline.
  static Shape line(std::vector<Pos2> points, PathStroke stroke);
  // Closed outline, not filled.
  static Shape closed_line(std::vector<Pos2> points, PathStroke stroke);
  // Closed polygon with fill and outline.
  static Shape polygon(std::vector<Pos2> points, Color32 fill, PathStroke stroke);
  static Shape rect_filled(const Rect& rect, CornerRadius radius, Color32 fill);
  static Shape rect_stroke(const Rect& rect, CornerRadius radius, Stroke stroke,
                           StrokeKind kind = StrokeKind::Middle);
  static Shape rect(const Rect& rect, CornerRadius radius, Color32 fill, Stroke stroke,
                    StrokeKind kind = StrokeKind::Middle);
  static Shape galley(Pos2 pos, std::shared_ptr<const Galley> galley, Color32 fallback_color);
  static Shape image(TextureId texture, const Rect& rect, const Rect& uv, Color32 tint);
  static Shape mesh(Mesh mesh);

  // The polyline cut into dashes of `dash` separated by gaps of `gap`, measured along the
  // polyline's length and starting with a dash at the first point; a dash that reaches a
  // corner goes on along the next segment.
  static std::vector<Shape> dashed_line(const std::vector<Pos2>& points, Stroke stroke, float dash,
                                        float gap);

  // Every colour faded by the factor (text through its opacity).
  void multiply_opacity(float factor);
};

struct ClippedShape {
  Rect clip_rect = Rect::everything();
  Shape shape;
};

}  // namespace quill::gui
