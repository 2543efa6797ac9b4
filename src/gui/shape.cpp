/*
 * Builds shapes from geometry and colours, cuts polylines into dashes and fades shapes that
 * already exist. The factories fill in one alternative of the Shape variant each, some by way of
 * another factory: an image becomes a textured mesh, a horizontal line a segment. Paths own their
 * points, while meshes and galleys are shared as const, which decides how fading may treat them.
 */
#include "gui/shape.h"

#include <algorithm>

namespace quill::gui {

void Mesh::add_rect_with_uv(const Rect& rect, const Rect& uv, Color32 color) {
  // Indices count from the start of the whole mesh, so the offset is read before the vertices are
  // added: with 4 vertices present the triangles are 4, 5, 6 and 6, 5, 7.
  auto base = static_cast<std::uint32_t>(vertices.size());
  vertices.push_back({rect.left_top(), uv.left_top(), color});
  vertices.push_back({rect.right_top(), uv.right_top(), color});
  vertices.push_back({rect.left_bottom(), uv.left_bottom(), color});
  vertices.push_back({rect.right_bottom(), uv.right_bottom(), color});
  add_triangle(base, base + 1, base + 2);
  add_triangle(base + 2, base + 1, base + 3);
}

Shape Shape::circle_filled(Pos2 center, float radius, Color32 fill) {
  return CircleShape{center, radius, fill, {}};
}

Shape Shape::circle_stroke(Pos2 center, float radius, Stroke stroke) {
  return CircleShape{center, radius, Color32::kTransparent, stroke};
}

Shape Shape::circle(Pos2 center, float radius, Color32 fill, Stroke stroke) {
  return CircleShape{center, radius, fill, stroke};
}

Shape Shape::line_segment(Pos2 a, Pos2 b, Stroke stroke) {
  return LineSegmentShape{{a, b}, stroke};
}

Shape Shape::hline(float x0, float x1, float y, Stroke stroke) {
  return line_segment({x0, y}, {x1, y}, stroke);
}

Shape Shape::vline(float x, float y0, float y1, Stroke stroke) {
  return line_segment({x, y0}, {x, y1}, stroke);
}

Shape Shape::line(std::vector<Pos2> points, PathStroke stroke) {
  return PathShape{std::move(points), false, Color32::kTransparent, std::move(stroke)};
}

Shape Shape::closed_line(std::vector<Pos2> points, PathStroke stroke) {
  return PathShape{std::move(points), true, Color32::kTransparent, std::move(stroke)};
}

Shape Shape::polygon(std::vector<Pos2> points, Color32 fill, PathStroke stroke) {
  return PathShape{std::move(points), true, fill, std::move(stroke)};
}

Shape Shape::rect_filled(const Rect& rect, CornerRadius radius, Color32 fill) {
  return RectShape{rect, radius, fill, {}, StrokeKind::Middle};
}

Shape Shape::rect_stroke(const Rect& rect, CornerRadius radius, Stroke stroke, StrokeKind kind) {
  return RectShape{rect, radius, Color32::kTransparent, stroke, kind};
}

Shape Shape::rect(const Rect& rect, CornerRadius radius, Color32 fill, Stroke stroke,
                  StrokeKind kind) {
  return RectShape{rect, radius, fill, stroke, kind};
}

Shape Shape::galley(Pos2 pos, std::shared_ptr<const Galley> galley, Color32 fallback_color) {
  TextShape t;
  t.pos = pos;
  t.galley = std::move(galley);
  t.fallback_color = fallback_color;
  return t;
}

Shape Shape::image(TextureId texture, const Rect& rect, const Rect& uv, Color32 tint) {
  Mesh m;
  m.texture_id = texture;
  m.add_rect_with_uv(rect, uv, tint);
  return mesh(std::move(m));
}

Shape Shape::mesh(Mesh mesh) {
  // Copies of the shape share this one const mesh, which makes them cheap and lets a comparison
  // stop at equal pointers.
  return MeshShape{std::make_shared<const Mesh>(std::move(mesh))};
}

std::vector<Shape> Shape::dashed_line(const std::vector<Pos2>& points, Stroke stroke, float dash,
                                      float gap) {
  std::vector<Shape> out;
  // Written as a negation so that a NaN dash is refused along with zero and negative ones.
  if (points.size() < 2 || !(dash > 0)) return out;
  // Without a gap the dashes would touch, so a single unbroken line stands for them.
  if (!(gap > 0)) {
    out.push_back(line(points, stroke));
    return out;
  }
  auto emit = [&](std::vector<Pos2>& pts) {
    // A lone point, left when a dash starts exactly at the polyline's end, matches neither branch
    // and paints nothing.
    if (pts.size() == 2) {
      out.push_back(line_segment(pts[0], pts[1], stroke));
    } else if (pts.size() > 2) {
      out.push_back(line(std::move(pts), stroke));
    }
    pts.clear();
  };
  bool in_dash = true;
  // What is left of the current dash or gap. It carries over corners: for (0,0), (5,0), (5,5) with
  // dash 4 and gap 2, the first dash ends at (4,0), the gap uses 1 before the corner and 1 after
  // it, and the second dash runs from (5,1) to (5,5).
  float remaining = dash;
  std::vector<Pos2> current{points.front()};
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    Pos2 a = points[i], b = points[i + 1];
    float len = distance(a, b);
    // Repeated points have no direction, and dividing by their distance would give NaN
    // coordinates.
    if (!(len > 0)) continue;
    Vec2 dir = (b - a) / len;
    float t = 0;
    while (t < len) {
      // Each step ends at the end of the dash or gap or at the end of the segment, whichever comes
      // first.
      float step = std::min(remaining, len - t);
      t += step;
      remaining -= step;
      // When the step ended at a corner, this adds the corner to the open dash, which then bends
      // there.
      if (in_dash) current.push_back(a + dir * t);
      if (remaining <= 0) {
        if (in_dash) {
          emit(current);
          remaining = gap;
        } else {
          current = {a + dir * t};
          remaining = dash;
        }
        in_dash = !in_dash;
      }
    }
  }
  // A dash cut short by the end of the polyline is still painted, at its shorter length.
  if (in_dash) emit(current);
  return out;
}

void Shape::multiply_opacity(float factor) {
  // Saves copying meshes and wrapping colour functions when nothing would change.
  if (factor == 1.0f) return;
  auto fade = [factor](Color32 c) { return c.gamma_multiply(factor); };
  auto fade_path_stroke = [&](PathStroke& s) {
    s.color = fade(s.color);
    if (s.per_point) {
      // The old function moves into the new one, which fades its result. Each further fade adds
      // another layer, so the factors multiply.
      s.per_point = [f = std::move(s.per_point), factor](const Rect& r, Pos2 p) {
        return f(r, p).gamma_multiply(factor);
      };
    }
  };
  std::visit(
      [&](auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, CircleShape> || std::is_same_v<T, EllipseShape> ||
                      std::is_same_v<T, RectShape>) {
          s.fill = fade(s.fill);
          s.stroke.color = fade(s.stroke.color);
        } else if constexpr (std::is_same_v<T, LineSegmentShape>) {
          s.stroke.color = fade(s.stroke.color);
        } else if constexpr (std::is_same_v<T, PathShape> ||
                             std::is_same_v<T, QuadraticBezierShape> ||
                             std::is_same_v<T, CubicBezierShape>) {
          s.fill = fade(s.fill);
          fade_path_stroke(s.stroke);
        } else if constexpr (std::is_same_v<T, TextShape>) {
          // The shared galley is left alone and the factor gathers on the shape: two fades by 0.5
          // leave 0.25.
          s.opacity_factor *= factor;
          s.underline.color = fade(s.underline.color);
        } else if constexpr (std::is_same_v<T, MeshShape>) {
          if (s.mesh) {
            // Other shapes may hold the same mesh, so the fade is done on a copy that then
            // replaces this shape's pointer.
            auto m = std::make_shared<Mesh>(*s.mesh);
            for (auto& v : m->vertices) v.color = fade(v.color);
            s.mesh = std::move(m);
          }
        } else if constexpr (std::is_same_v<T, ListShape>) {
          for (auto& member : s.shapes) member.multiply_opacity(factor);
        }
      },
      kind);
}

}  // namespace quill::gui
