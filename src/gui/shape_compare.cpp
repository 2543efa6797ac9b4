/*
 * Compares shapes by value and bounds the area a shape can paint. same_shape matches the variant
 * alternatives first and then picks the same_kind overload for them; lists come back through
 * same_shape for each pair of members. paint_reach visits the shape on its own and grows its
 * points, box or ink by the outline's width. Numbers are compared exactly, which errs towards
 * unequal: that costs a repaint, while a wrong "equal" would leave old pixels standing.
 */
#include "gui/shape_compare.h"

#include <algorithm>
#include <cmath>

namespace quill::gui {
namespace {

bool same_path_stroke(const PathStroke& a, const PathStroke& b) {
  // A colour computed by code cannot be compared.
  if (a.is_per_point() || b.is_per_point()) return false;
  return a.width == b.width && a.color == b.color;
}

bool same_glyph(const Glyph& a, const Glyph& b) {
  return a.chr == b.chr && a.x == b.x && a.advance == b.advance && a.font_ascent == b.font_ascent &&
         a.font_height == b.font_height && a.section_index == b.section_index &&
         a.bidi_level == b.bidi_level && a.face == b.face && a.glyph_id == b.glyph_id &&
         a.font_size == b.font_size && a.offset == b.offset;
}

bool same_galley(const std::shared_ptr<const Galley>& a, const std::shared_ptr<const Galley>& b) {
  // Settles the common case of a galley kept from the last frame without walking its glyphs; two
  // null pointers count as equal too.
  if (a == b) return true;
  if (!a || !b) return false;
  // The cheaper whole-galley checks come before the glyphs, and the equal row counts are what
  // allows the loop below to index both sides with r.
  if (!(a->job == b->job) || a->faces != b->faces || !(a->rect == b->rect) ||
      a->rows.size() != b->rows.size()) {
    return false;
  }
  for (std::size_t r = 0; r < a->rows.size(); ++r) {
    const Row& ra = a->rows[r];
    const Row& rb = b->rows[r];
    // std::equal takes its length from the first range alone, so the glyph counts must match
    // before it runs.
    if (!(ra.rect == rb.rect) || ra.glyphs.size() != rb.glyphs.size()) return false;
    if (!std::equal(ra.glyphs.begin(), ra.glyphs.end(), rb.glyphs.begin(), same_glyph)) {
      return false;
    }
  }
  return true;
}

bool same_mesh(const std::shared_ptr<const Mesh>& a, const std::shared_ptr<const Mesh>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  auto same_vertex = [](const Vertex& p, const Vertex& q) {
    return p.pos == q.pos && p.uv == q.uv && p.color == q.color;
  };
  // The vertex counts must be compared before std::equal, which would otherwise read past the end
  // of a shorter second mesh.
  return a->texture_id == b->texture_id && a->indices == b->indices &&
         a->vertices.size() == b->vertices.size() &&
         std::equal(a->vertices.begin(), a->vertices.end(), b->vertices.begin(), same_vertex);
}

bool same_kind(const CircleShape& a, const CircleShape& b) {
  return a.center == b.center && a.radius == b.radius && a.fill == b.fill && a.stroke == b.stroke;
}
bool same_kind(const EllipseShape& a, const EllipseShape& b) {
  return a.center == b.center && a.radius == b.radius && a.fill == b.fill && a.stroke == b.stroke;
}
bool same_kind(const LineSegmentShape& a, const LineSegmentShape& b) {
  return a.points == b.points && a.stroke == b.stroke;
}
bool same_kind(const PathShape& a, const PathShape& b) {
  // Two paths with a per-point stroke colour are unequal here even when one is a copy of the
  // other.
  return a.closed == b.closed && a.fill == b.fill && same_path_stroke(a.stroke, b.stroke) &&
         a.points == b.points;
}
bool same_kind(const RectShape& a, const RectShape& b) {
  return a.rect == b.rect && a.corner_radius == b.corner_radius && a.fill == b.fill &&
         a.stroke == b.stroke && a.stroke_kind == b.stroke_kind;
}
bool same_kind(const TextShape& a, const TextShape& b) {
  // The galleys come last because comparing them can mean walking every glyph.
  return a.pos == b.pos && a.fallback_color == b.fallback_color &&
         a.override_text_color == b.override_text_color && a.opacity_factor == b.opacity_factor &&
         a.underline == b.underline && a.angle == b.angle && same_galley(a.galley, b.galley);
}
bool same_kind(const MeshShape& a, const MeshShape& b) {
  return same_mesh(a.mesh, b.mesh);
}
bool same_kind(const QuadraticBezierShape& a, const QuadraticBezierShape& b) {
  return a.points == b.points && a.closed == b.closed && a.fill == b.fill &&
         same_path_stroke(a.stroke, b.stroke);
}
bool same_kind(const CubicBezierShape& a, const CubicBezierShape& b) {
  return a.points == b.points && a.closed == b.closed && a.fill == b.fill &&
         same_path_stroke(a.stroke, b.stroke);
}
bool same_kind(const ListShape& a, const ListShape& b) {
  // Members are compared place by place, so the same shapes in another order are unequal.
  return a.shapes.size() == b.shapes.size() &&
         std::equal(a.shapes.begin(), a.shapes.end(), b.shapes.begin(), same_shape);
}
bool same_kind(const EmptyShape&, const EmptyShape&) {
  return true;
}

template <class Points>
Rect points_reach(const Points& points, float stroke_width) {
  // Starts from the empty rectangle, which is also the result when there are no points.
  Rect b = Rect::nothing();
  for (Pos2 p : points) b = b.extended(p);
  // A full width covers round and square caps and the joins these paths use.
  return stroke_width > 0 ? b.expand(stroke_width) : b;
}

Rect text_reach(const TextShape& t) {
  if (!t.galley || t.opacity_factor <= 0) return Rect::nothing();
  const Galley& g = *t.galley;
  // The ink box is relative to the galley's own origin until it is moved to pos further down.
  Rect box = g.ink;
  if (!t.underline.is_empty()) {
    // An underline can run where a row has no ink, under spaces for example, so each whole row
    // joins the box, grown by the line's width.
    for (const Row& row : g.rows) box = box.union_with(row.rect.expand(t.underline.width));
  }
  // An inverted box holds no ink, and NaN bounds fail the test as well. Leaving here keeps the
  // margin below from being added to a box that holds nothing.
  if (!(box.min.x <= box.max.x && box.min.y <= box.max.y)) return Rect::nothing();
  // Glyph pictures land on whole pixels, up to half a pixel from their place, and their edges
  // round outwards: two points is at least a pixel more at every scale.
  box = box.translate(t.pos).expand(2.0f);
  if (t.angle == 0) return box;
  // Each corner is turned about pos and the result is the upright box around all four. At a
  // quarter turn c is 0 and s is 1, so the offset (10, 0) becomes (0, 10): clockwise, as y grows
  // downwards.
  const float c = std::cos(t.angle), s = std::sin(t.angle);
  Rect turned = Rect::nothing();
  for (Pos2 corner : {box.left_top(), box.right_top(), box.left_bottom(), box.right_bottom()}) {
    const Vec2 d = corner - t.pos;
    turned = turned.extended(t.pos + Vec2{d.x * c - d.y * s, d.x * s + d.y * c});
  }
  return turned;
}

}  // namespace

bool same_shape(const Shape& a, const Shape& b) {
  // Also what makes the get_if below sure to return a pointer that can be dereferenced.
  if (a.kind.index() != b.kind.index()) return false;
  return std::visit(
      [&b](const auto& sa) {
        using T = std::decay_t<decltype(sa)>;
        return same_kind(sa, *std::get_if<T>(&b.kind));
      },
      a.kind);
}

bool same_clipped_shape(const ClippedShape& a, const ClippedShape& b) {
  // A different clip makes the pair unequal even if it would cut nothing off, since the clip is
  // not weighed against the shape's reach.
  return a.clip_rect == b.clip_rect && same_shape(a.shape, b.shape);
}

Rect paint_reach(const Shape& shape) {
  return std::visit(
      [](const auto& s) -> Rect {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, EmptyShape>) {
          return Rect::nothing();
        } else if constexpr (std::is_same_v<T, CircleShape>) {
          // The full outline width is added to the radius although part of it may lie inside:
          // radius 10 with a drawn width of 2 gives a square of side 24.
          const float r = s.radius + s.stroke.drawn_width();
          return Rect::from_center_size(s.center, Vec2::splat(2 * r));
        } else if constexpr (std::is_same_v<T, EllipseShape>) {
          const float w = s.stroke.drawn_width();
          return Rect::from_center_size(s.center, (s.radius + Vec2::splat(w)) * 2.0f);
        } else if constexpr (std::is_same_v<T, LineSegmentShape>) {
          return points_reach(s.points, s.stroke.drawn_width());
        } else if constexpr (std::is_same_v<T, PathShape>) {
          return points_reach(s.points, s.stroke.drawn_width());
        } else if constexpr (std::is_same_v<T, QuadraticBezierShape> ||
                             std::is_same_v<T, CubicBezierShape>) {
          // The curve stays inside its control points' hull.
          return points_reach(s.points, s.stroke.drawn_width());
        } else if constexpr (std::is_same_v<T, RectShape>) {
          const float w = s.stroke.drawn_width();
          // An outside outline lies half its width out; a miter corner reaches further still.
          return w > 0 ? s.rect.expand(1.5f * w) : s.rect;
        } else if constexpr (std::is_same_v<T, TextShape>) {
          return text_reach(s);
        } else if constexpr (std::is_same_v<T, MeshShape>) {
          // Vertices that no triangle uses are counted too, so the box can be larger than the
          // paint but not smaller.
          if (!s.mesh) return Rect::nothing();
          Rect b = Rect::nothing();
          for (const Vertex& v : s.mesh->vertices) b = b.extended(v.pos);
          return b;
        } else {
          // Only ListShape is left for this branch; a new kind without a shapes member would fail
          // to compile here until it gets a branch of its own.
          Rect b = Rect::nothing();
          for (const Shape& member : s.shapes) b = b.union_with(paint_reach(member));
          return b;
        }
      },
      shape.kind);
}

}  // namespace quill::gui
