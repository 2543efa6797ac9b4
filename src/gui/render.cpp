/*
 * Paints shapes in their given order into a premultiplied ARGB buffer, and converts such a buffer
 * back to plain RGBA. paint and paint_over both lead to paint_within, which works out a
 * whole-pixel clip for a shape and then tries a kept mask (in region repaints), the exact coverage
 * rasteriser and Cairo. In a region repaint with a scratch buffer, Cairo draws there and just the
 * region's pixels are copied back. The Renderer owns the texture surfaces, and it keeps Cairo
 * contexts, masks and scratch storage from one region repaint to the next.
 */
#include "gui/render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "gui/cairo_color.h"
#include "gui/coverage_stroke.h"
#include "gui/font_face.h"
#include "gui/pixel_rounding.h"

namespace quill::gui {
namespace {

constexpr double kPi = std::numbers::pi;

// Leaves the path in place, also when there is nothing to fill, so that the outline of the same
// path can be stroked next. Callers clear the path when they are done.
void fill_preserve_with(cairo_t* cr, Color32 c) {
  if (c.a == 0) return;
  set_source(cr, c);
  cairo_fill_preserve(cr);
}

void stroke_preserve_with(cairo_t* cr, const Stroke& s) {
  if (s.is_empty()) return;
  set_source(cr, s.color);
  cairo_set_line_width(cr, s.width);
  cairo_stroke_preserve(cr);
}

// A rectangle with its own radius at each corner, each limited to half the shorter side.
void rounded_rect_path(cairo_t* cr, const Rect& r, float nw, float ne, float sw, float se) {
  double x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
  // A 100 by 20 rectangle gives half = 10, so a radius of 16 becomes 10 and the short side turns
  // into two quarter circles that meet. The outer max keeps the bounds of the clamp in order for
  // an inverted rectangle.
  double half = std::max(0.0, std::min(x1 - x0, y1 - y0) / 2);
  auto lim = [half](float v) { return std::clamp(static_cast<double>(v), 0.0, half); };
  // a to d run clockwise from the top left, which is not the order of the parameters: c takes se
  // and d takes sw.
  double a = lim(nw), b = lim(ne), c = lim(se), d = lim(sw);
  cairo_new_path(cr);
  cairo_move_to(cr, x0 + a, y0);
  cairo_line_to(cr, x1 - b, y0);
  // With y pointing down, angles grow clockwise: -pi/2 is the top of the circle and 0 its right
  // side. A zero radius skips the arc and leaves the sharp corner made by the lines.
  if (b > 0) cairo_arc(cr, x1 - b, y0 + b, b, -kPi / 2, 0);
  cairo_line_to(cr, x1, y1 - c);
  if (c > 0) cairo_arc(cr, x1 - c, y1 - c, c, 0, kPi / 2);
  cairo_line_to(cr, x0 + d, y1);
  if (d > 0) cairo_arc(cr, x0 + d, y1 - d, d, kPi / 2, kPi);
  cairo_line_to(cr, x0, y0 + a);
  if (a > 0) cairo_arc(cr, x0 + a, y0 + a, a, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void paint_rect(cairo_t* cr, const RectShape& r) {
  const CornerRadius& cr_ = r.corner_radius;
  if (r.fill.a > 0) {
    rounded_rect_path(cr, r.rect, cr_.nw, cr_.ne, cr_.sw, cr_.se);
    set_source(cr, r.fill);
    cairo_fill(cr);
  }
  if (r.stroke.is_empty()) return;
  float w = r.stroke.width;
  // Cairo centres a stroke on its path, so the path is shifted by half the width: an inside stroke
  // of width 2 gives o = -1 and covers the band from the edge to 2 inwards.
  float o = r.stroke_kind == StrokeKind::Inside    ? -w / 2
            : r.stroke_kind == StrokeKind::Outside ? w / 2
                                                   : 0.0f;
  Rect grown = r.rect.expand(o);
  // An inside stroke wider than the rectangle can leave a negative size, and no stroke is drawn
  // then. The negated form also stops on NaN.
  if (!(grown.width() >= 0 && grown.height() >= 0)) return;
  // Rounded corners change with the offset to stay parallel to the fill's edge: radius 8 with o =
  // 1 becomes 9. A square corner stays square whatever the offset.
  auto rad = [o](std::uint8_t v) { return v > 0 ? std::max(0.0f, v + o) : 0.0f; };
  rounded_rect_path(cr, grown, rad(cr_.nw), rad(cr_.ne), rad(cr_.sw), rad(cr_.se));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  stroke_preserve_with(cr, r.stroke);
  cairo_new_path(cr);
}

Rect bounds_of(const std::vector<Pos2>& points) {
  Rect b = Rect::nothing();
  for (Pos2 p : points) b = b.extended(p);
  return b;
}

void polyline_path(cairo_t* cr, const std::vector<Pos2>& pts, bool closed) {
  cairo_new_path(cr);
  // Reads the first point without a check, so callers must pass at least one.
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
  if (closed) cairo_close_path(cr);
}

// Round joins and butt ends, as the exact stroke draws them.
void cairo_polyline_stroke(cairo_t* cr, const std::vector<Pos2>& pts, bool closed,
                           const Stroke& stroke) {
  polyline_path(cr, pts, closed);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  stroke_preserve_with(cr, stroke);
  cairo_new_path(cr);
}

void paint_path_points(cairo_t* cr, const std::vector<Pos2>& pts, bool closed, Color32 fill,
                       const PathStroke& stroke) {
  if (pts.empty()) return;
  if (closed && pts.size() >= 3 && fill.a > 0) {
    polyline_path(cr, pts, closed);
    fill_preserve_with(cr, fill);
  }
  if (!stroke.is_empty() && !stroke.is_per_point()) {
    cairo_polyline_stroke(cr, pts, closed, Stroke(stroke.width, stroke.color));
  }
  // Drops the filled path; otherwise the first segment stroked below would take the whole outline
  // with it.
  cairo_new_path(cr);
  if (stroke.is_empty() || !stroke.is_per_point()) return;
  // Each segment in the colour of its middle point.
  Rect b = bounds_of(pts);
  // Segments in different colours are separate strokes with no join between them, so round caps
  // fill the gaps at the corners.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, stroke.width);
  // Four closed points give 4 segments, the last from point 3 back to point 0; four open points
  // give 3, and the modulo below then has no effect. A single open point gives none.
  std::size_t n = closed ? pts.size() : pts.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    Pos2 a = pts[i], c = pts[(i + 1) % pts.size()];
    Color32 col = stroke.per_point(b, lerp(a, c, 0.5f));
    if (col.a == 0) continue;
    set_source(cr, col);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, c.x, c.y);
    cairo_stroke(cr);
  }
  // Back to Cairo's default, since a later stroke on this context that sets no cap, such as the
  // lines of paint_text, would otherwise get round ends.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void paint_bezier(cairo_t* cr, const std::array<Pos2, 4>& p, bool closed, Color32 fill,
                  const PathStroke& stroke) {
  cairo_new_path(cr);
  cairo_move_to(cr, p[0].x, p[0].y);
  cairo_curve_to(cr, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
  // An open curve is not filled. Closing adds the straight edge from the last point to the first,
  // which the stroke below then follows too.
  if (closed) {
    cairo_close_path(cr);
    fill_preserve_with(cr, fill);
  }
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // A curve has no single colour per point here: its middle colour serves.
  Color32 sc = stroke.is_per_point()
                   ? stroke.per_point(Rect::from_two_pos(p[0], p[3]), lerp(p[0], p[3], 0.5f))
                   : stroke.color;
  stroke_preserve_with(cr, Stroke(stroke.width, sc));
  cairo_new_path(cr);
}

cairo_font_options_t* text_font_options() {
  // Built on first use and kept for the life of the process, so callers must not destroy it.
  static cairo_font_options_t* opts = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    // Glyphs sit exactly where layout put them.
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    return o;
  }();
  return opts;
}

Color32 section_color(const TextShape& t, const TextFormat& f) {
  // An override beats everything; the fallback colour stands in just for sections that hold the
  // placeholder. Opacity comes last and so fades whichever colour was chosen.
  Color32 c = t.override_text_color              ? *t.override_text_color
              : f.color == Color32::kPlaceholder ? t.fallback_color
                                                 : f.color;
  return t.opacity_factor == 1.0f ? c : c.gamma_multiply(t.opacity_factor);
}

// Characters with no ink. They are left out of the glyph batches, but their cells still count for
// backgrounds and lines, which come from a separate loop.
bool is_blank(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000;
}

void show_run(cairo_t* cr, const FontFace& face, float size, bool italics, Color32 color,
              const std::vector<cairo_glyph_t>& glyphs) {
  if (glyphs.empty() || color.a == 0) return;
  cairo_font_face_t* cf = face.cairo_face();
  if (!cf) return;
  cairo_set_font_face(cr, cf);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, size, size);
  // Slants the glyphs by a shear. y points down, so a point one em above the baseline has y = -1
  // and moves right by 0.2 of the size: 2 units at size 10.
  if (italics) m.xy = -0.2 * size;
  cairo_set_font_matrix(cr, &m);
  if (face.has_color() && color.a < 255) {
    // Colour glyphs ignore the source colour: fade them as a group.
    cairo_push_group(cr);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, color.a / 255.0);
    return;
  }
  set_source(cr, color);
  cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
}

void paint_text(cairo_t* cr, const TextShape& t) {
  if (!t.galley || t.opacity_factor <= 0) return;
  const Galley& g = *t.galley;
  const auto& sections = g.job.sections;
  cairo_save(cr);
  if (t.angle != 0) {
    // Cairo applies the last transform to the points first: the text is moved so that pos is the
    // origin, turned there and moved back. The net effect is a rotation about pos.
    cairo_translate(cr, t.pos.x, t.pos.y);
    cairo_rotate(cr, t.angle);
    cairo_translate(cr, -t.pos.x, -t.pos.y);
  }
  cairo_set_font_options(cr, text_font_options());
  static const TextFormat kDefaultFormat;
  auto format_of = [&](std::uint32_t s) -> const TextFormat& {
    // An index without a section falls back to the default format instead of reading past the end.
    return s < sections.size() ? sections[s].format : kDefaultFormat;
  };
  for (const Row& row : g.rows) {
    // Section backgrounds and lines, run by run: glyphs of one section whose cells abut (in text
    // that mixes directions, a section can show in pieces).
    std::size_t i = 0;
    while (i < row.glyphs.size()) {
      float left = row.glyphs[i].x, right = left + row.glyphs[i].advance;
      std::size_t j = i + 1;
      while (j < row.glyphs.size() && row.glyphs[j].section_index == row.glyphs[i].section_index) {
        const Glyph& g = row.glyphs[j];
        // The run grows on whichever side the next cell touches. From 0 to 10, a cell at 10 with
        // advance 6 makes it 0 to 16, while one at -6 with advance 6, as in right-to-left text,
        // makes it -6 to 10. The small tolerance absorbs float rounding.
        if (std::abs(g.x - right) <= 1e-3f) {
          right = g.x + g.advance;
        } else if (std::abs(g.x + g.advance - left) <= 1e-3f) {
          left = g.x;
        } else {
          break;
        }
        ++j;
      }
      const TextFormat& f = format_of(row.glyphs[i].section_index);
      double x0 = t.pos.x + left;
      double x1 = t.pos.x + right;
      double top = t.pos.y + row.rect.min.y, bottom = t.pos.y + row.rect.max.y;
      // Backgrounds of the whole row are painted before any of its glyphs, so one section's
      // background cannot cover a neighbour's overhanging letter in that row.
      if (f.background.a > 0) {
        set_source(cr, t.opacity_factor == 1.0f ? f.background
                                                : f.background.gamma_multiply(t.opacity_factor));
        cairo_rectangle(cr, x0, top, x1 - x0, bottom - top);
        cairo_fill(cr);
      }
      auto line_at = [&](const Stroke& s, double y) {
        if (s.is_empty()) return;
        cairo_set_line_width(cr, s.width);
        set_source(cr,
                   t.opacity_factor == 1.0f ? s.color : s.color.gamma_multiply(t.opacity_factor));
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, x1, y);
        cairo_stroke(cr);
      };
      // Moved up by half the width so that the line stays inside the row: with bottom 40 and width
      // 2 it is centred on 39 and covers 38 to 40.
      line_at(f.underline, bottom - f.underline.width / 2);
      line_at(f.strikethrough, (top + bottom) / 2);
      i = j;
    }
    // Glyphs, batched while face, size, style and colour stay the same.
    std::vector<cairo_glyph_t> batch;
    const FontFace* face = nullptr;
    float size = 0;
    bool italics = false;
    Color32 color;
    auto flush = [&] {
      if (face) show_run(cr, *face, size, italics, color, batch);
      batch.clear();
    };
    for (const Glyph& gl : row.glyphs) {
      // A skipped glyph does not end the batch; words set in the same style go to Cairo together
      // across the spaces between them.
      if (gl.face < 0 || gl.face >= static_cast<int>(g.faces.size()) || is_blank(gl.chr)) continue;
      const TextFormat& f = format_of(gl.section_index);
      const FontFace* gf = g.faces[gl.face].get();
      Color32 c = section_color(t, f);
      if (gf != face || gl.font_size != size || f.italics != italics || !(c == color)) {
        // The pending glyphs must be shown before the variables change, because flush draws with
        // their current values.
        flush();
        face = gf;
        size = gl.font_size;
        italics = f.italics;
        color = c;
      }
      // Cairo wants the glyph's origin on the baseline, hence the row's top plus the font's
      // ascent.
      batch.push_back({gl.glyph_id, t.pos.x + gl.x + gl.offset.x,
                       t.pos.y + row.top() + gl.font_ascent + gl.offset.y});
    }
    // The last batch of a row has no following change to trigger it. Without this call its glyphs
    // would be missing, and would not carry over, since batch belongs to the row.
    flush();
  }
  if (!t.underline.is_empty()) {
    set_source(cr, t.underline.color);
    cairo_set_line_width(cr, t.underline.width);
    for (const Row& row : g.rows) {
      double y = t.pos.y + row.rect.max.y - t.underline.width / 2;
      cairo_move_to(cr, t.pos.x + row.rect.min.x, y);
      cairo_line_to(cr, t.pos.x + row.rect.max.x, y);
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

// Adds to the current path without starting a new one, so that several triangles can be filled
// together. The indices must have passed valid_triangle first.
void triangle_path(cairo_t* cr, const Mesh& m, std::size_t t) {
  const Pos2& a = m.vertices[m.indices[t]].pos;
  const Pos2& b = m.vertices[m.indices[t + 1]].pos;
  const Pos2& c = m.vertices[m.indices[t + 2]].pos;
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  cairo_line_to(cr, c.x, c.y);
  cairo_close_path(cr);
}

bool valid_triangle(const Mesh& m, std::size_t t) {
  return m.indices[t] < m.vertices.size() && m.indices[t + 1] < m.vertices.size() &&
         m.indices[t + 2] < m.vertices.size();
}

// The affine map from texel coordinates to points that carries the triangle's uvs onto its
// positions; false for a degenerate triangle.
bool texel_to_point(const Mesh& m, std::size_t t, double tw, double th, cairo_matrix_t* out) {
  const Vertex& v0 = m.vertices[m.indices[t]];
  const Vertex& v1 = m.vertices[m.indices[t + 1]];
  const Vertex& v2 = m.vertices[m.indices[t + 2]];
  double u0 = v0.uv.x * tw, w0 = v0.uv.y * th;
  double du1 = v1.uv.x * tw - u0, dv1 = v1.uv.y * th - w0;
  double du2 = v2.uv.x * tw - u0, dv2 = v2.uv.y * th - w0;
  // Twice the signed area of the triangle in texel space. When the three uvs lie on one line it is
  // 0, and no single mapping exists.
  double det = du1 * dv2 - du2 * dv1;
  if (std::abs(det) < 1e-12) return false;
  double dx1 = v1.pos.x - v0.pos.x, dy1 = v1.pos.y - v0.pos.y;
  double dx2 = v2.pos.x - v0.pos.x, dy2 = v2.pos.y - v0.pos.y;
  // [xx xy; yx yy] * [du; dv] = [dx; dy] for both edges.
  double xx = (dx1 * dv2 - dx2 * dv1) / det, xy = (dx2 * du1 - dx1 * du2) / det;
  double yx = (dy1 * dv2 - dy2 * dv1) / det, yy = (dy2 * du1 - dy1 * du2) / det;
  // The offset is chosen so that the first vertex's texel lands exactly on its position. For a
  // texture 100 texels wide shown 50 points wide with upright edges, du1 = 100 and dx1 = 50 give
  // xx = 0.5, half a point per texel.
  cairo_matrix_init(out, xx, yx, xy, yy, v0.pos.x - xx * u0 - xy * w0,
                    v0.pos.y - yx * u0 - yy * w0);
  return true;
}

bool same_matrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  // The tolerance grows with the value: about 0.0001 for entries near zero and about 0.1 for an
  // offset of 1000, since large offsets carry larger float errors.
  auto near = [](double p, double q) { return std::abs(p - q) <= 1e-4 * (1 + std::abs(p)); };
  return near(a.xx, b.xx) && near(a.xy, b.xy) && near(a.yx, b.yx) && near(a.yy, b.yy) &&
         near(a.x0, b.x0) && near(a.y0, b.y0);
}

void paint_textured(cairo_t* cr, const Mesh& m, cairo_surface_t* tex) {
  double tw = cairo_image_surface_get_width(tex), th = cairo_image_surface_get_height(tex);
  // The tint's alpha fades the picture; its colour is not applied.
  double alpha = m.vertices.empty() ? 1.0 : m.vertices[m.indices[0]].color.a / 255.0;
  std::size_t t = 0;
  // Drops an incomplete triangle at the end: 8 indices give n = 6.
  const std::size_t n = m.indices.size() / 3 * 3;
  while (t < n) {
    cairo_matrix_t map;
    // A triangle with a bad index or no usable mapping is skipped, and the rest of the mesh is
    // still painted.
    if (!valid_triangle(m, t) || !texel_to_point(m, t, tw, th, &map)) {
      t += 3;
      continue;
    }
    // Triangles that share one mapping (a quad, a whole picture) are filled as one path, so
    // their common edges show no seam.
    std::size_t end = t + 3;
    cairo_new_path(cr);
    triangle_path(cr, m, t);
    cairo_matrix_t next;
    while (end < n && valid_triangle(m, end) && texel_to_point(m, end, tw, th, &next) &&
           same_matrix(map, next)) {
      triangle_path(cr, m, end);
      end += 3;
    }
    // A Cairo pattern matrix goes from the drawing to the picture, the opposite of what
    // texel_to_point returns.
    cairo_matrix_t inverse = map;
    if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
      cairo_pattern_t* p = cairo_pattern_create_for_surface(tex);
      cairo_pattern_set_matrix(p, &inverse);
      cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
      // Repeats the border texels outwards, so that filtering at the picture's edge does not blend
      // in transparency.
      cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_save(cr);
      // The path becomes a clip because cairo_fill takes no alpha, while cairo_paint_with_alpha
      // does. The save and restore around it confine the clip to this group of triangles.
      cairo_clip(cr);
      cairo_set_source(cr, p);
      cairo_paint_with_alpha(cr, alpha);
      cairo_restore(cr);
      cairo_pattern_destroy(p);
    }
    cairo_new_path(cr);
    t = end;
  }
}

void paint_vertex_colored(cairo_t* cr, const Mesh& m) {
  cairo_pattern_t* p = cairo_pattern_create_mesh();
  cairo_new_path(cr);
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    if (!valid_triangle(m, t)) continue;
    // Each triangle is a patch with three sides, across which Cairo blends the corner colours. The
    // corners are numbered in the order the outline visits them, so corner k belongs to vertex k.
    cairo_mesh_pattern_begin_patch(p);
    for (int k = 0; k < 3; ++k) {
      const Vertex& v = m.vertices[m.indices[t + k]];
      if (k == 0) {
        cairo_mesh_pattern_move_to(p, v.pos.x, v.pos.y);
      } else {
        cairo_mesh_pattern_line_to(p, v.pos.x, v.pos.y);
      }
    }
    for (int k = 0; k < 3; ++k) {
      const CairoRgba s = cairo_rgba(m.vertices[m.indices[t + k]].color);
      cairo_mesh_pattern_set_corner_color_rgba(p, k, s.r, s.g, s.b, s.a);
    }
    cairo_mesh_pattern_end_patch(p);
    // The same triangles also go on the ordinary path, which limits where the mesh pattern is
    // painted by the fill below.
    triangle_path(cr, m, t);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

using Textures = std::map<TextureId, cairo_surface_t*>;

// Draws the shape with Cairo alone.
void paint_shape(cairo_t* cr, const Textures& textures, const Shape& shape) {
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, CircleShape>) {
          if (!(s.radius > 0)) return;
          cairo_new_path(cr);
          cairo_arc(cr, s.center.x, s.center.y, s.radius, 0, 2 * kPi);
          fill_preserve_with(cr, s.fill);
          stroke_preserve_with(cr, s.stroke);
          cairo_new_path(cr);
        } else if constexpr (std::is_same_v<T, EllipseShape>) {
          if (!(s.radius.x > 0 && s.radius.y > 0)) return;
          cairo_new_path(cr);
          cairo_save(cr);
          cairo_translate(cr, s.center.x, s.center.y);
          cairo_scale(cr, s.radius.x, s.radius.y);
          cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
          // The scale is undone before stroking, or the pen would be stretched along with the
          // circle. The path survives, as it is not part of the state that cairo_restore puts
          // back.
          cairo_restore(cr);
          fill_preserve_with(cr, s.fill);
          stroke_preserve_with(cr, s.stroke);
          cairo_new_path(cr);
        } else if constexpr (std::is_same_v<T, LineSegmentShape>) {
          if (s.stroke.is_empty()) return;
          cairo_new_path(cr);
          cairo_move_to(cr, s.points[0].x, s.points[0].y);
          cairo_line_to(cr, s.points[1].x, s.points[1].y);
          cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
          stroke_preserve_with(cr, s.stroke);
          cairo_new_path(cr);
        } else if constexpr (std::is_same_v<T, PathShape>) {
          paint_path_points(cr, s.points, s.closed, s.fill, s.stroke);
        } else if constexpr (std::is_same_v<T, RectShape>) {
          paint_rect(cr, s);
        } else if constexpr (std::is_same_v<T, TextShape>) {
          paint_text(cr, s);
        } else if constexpr (std::is_same_v<T, MeshShape>) {
          if (!s.mesh || s.mesh->indices.empty()) return;
          // Texture id 0 stands for no texture, so the vertex colours are painted. A mesh whose id
          // is not in the map draws nothing.
          if (s.mesh->texture_id == 0) {
            paint_vertex_colored(cr, *s.mesh);
          } else if (auto it = textures.find(s.mesh->texture_id); it != textures.end()) {
            paint_textured(cr, *s.mesh, it->second);
          }
        } else if constexpr (std::is_same_v<T, QuadraticBezierShape>) {
          // Raised to a cubic with the same curve.
          const auto& p = s.points;
          // Both inner points lie two thirds of the way to the quadratic's control point. In one
          // coordinate, 0, 3, 0 becomes 0, 2, 2, 0, and both curves pass through 1.5 in the
          // middle.
          paint_bezier(
              cr,
              {p[0], p[0] + (p[1] - p[0]) * (2.0f / 3), p[2] + (p[1] - p[2]) * (2.0f / 3), p[2]},
              s.closed, s.fill, s.stroke);
        } else if constexpr (std::is_same_v<T, CubicBezierShape>) {
          paint_bezier(cr, s.points, s.closed, s.fill, s.stroke);
        } else if constexpr (std::is_same_v<T, ListShape>) {
          for (const auto& member : s.shapes) paint_shape(cr, textures, member);
        }
      },
      shape.kind);
}

// A part of a path drawn on its own: the fill alone or the outline alone.
Shape fill_of(const PathShape& p) {
  PathShape fill = p;
  fill.stroke = PathStroke();
  return Shape(std::move(fill));
}
Shape outline_of(const PathShape& p) {
  PathShape outline = p;
  outline.fill = Color32::kTransparent;
  return Shape(std::move(outline));
}

// Draws the shape, choosing for each of its parts the toolkit's own rasteriser or Cairo: the one
// place where that choice is made. Single-colour strokes of polylines and segments, convex fills
// and plain discs are painted from their exact coverage (the same pixels whatever the region,
// and much cheaper than Cairo); the rasteriser refuses an outline that could overlap itself
// (a sharp turn, parts that come close), a fill that is not convex, or anything too large, and
// Cairo draws those, as it draws every other kind of shape, through `cairo`. Members of a list
// are drawn one by one. With `exact` off, Cairo draws everything.
template <class CairoDraw>
DrawPath draw_shape(const StrokeTarget& target, bool exact, const Shape& shape,
                    const CairoDraw& cairo) {
  if (const auto* list = shape.as<ListShape>()) {
    DrawPath path = DrawPath::Exact;
    for (const Shape& member : list->shapes) {
      // The list reports the largest value among its members, so the order of the DrawPath
      // enumerators matters here. An empty list reports Exact.
      path = std::max(path, draw_shape(target, exact, member, cairo));
    }
    return path;
  }
  // DrawPath::Cairo means that the exact rasteriser was not tried; Fallback means that it was
  // tried and refused at least one part.
  if (!exact) {
    cairo(shape);
    return DrawPath::Cairo;
  }
  const auto stroke_line = [&](std::span<const Pos2> points, bool closed, const Stroke& stroke) {
    return stroke_from_coverage(target, points, closed, stroke.width, stroke.color);
  };
  if (const auto* p = shape.as<PathShape>()) {
    if (p->points.empty()) return DrawPath::Exact;
    if (p->stroke.is_per_point()) {
      cairo(shape);
      return DrawPath::Cairo;
    }
    const Stroke stroke(p->stroke.width, p->stroke.color);
    DrawPath path = DrawPath::Exact;
    // The fill comes first so that the outline lies on top of it. The call to fill_from_coverage
    // does the drawing, and its result says whether Cairo must do it instead.
    if (p->closed && p->points.size() >= 3 && p->fill.a > 0 &&
        !fill_from_coverage(target, p->points, p->fill)) {
      // Cairo gets just the refused fill; the outline below still has its own chance to be drawn
      // exactly.
      cairo(fill_of(*p));
      path = DrawPath::Fallback;
    }
    // Returns path rather than Exact, because the fill may already have fallen back to Cairo.
    if (stroke.is_empty() || stroke_line(p->points, p->closed, stroke)) return path;
    cairo(outline_of(*p));
    return DrawPath::Fallback;
  }
  if (const auto* l = shape.as<LineSegmentShape>()) {
    if (l->stroke.is_empty() || stroke_line(l->points, false, l->stroke)) return DrawPath::Exact;
    cairo(shape);
    return DrawPath::Fallback;
  }
  if (const auto* c = shape.as<CircleShape>(); c && c->stroke.is_empty() && c->fill.a > 0) {
    // A disc without a positive radius has nothing to draw and counts as done.
    if (!(c->radius > 0)) return DrawPath::Exact;
    // Discs (knobs, a flower's heart); outlined circles are Cairo's, or kept masks.
    if (fill_disc_from_coverage(target, c->center, c->radius, c->fill)) return DrawPath::Exact;
    cairo(shape);
    return DrawPath::Fallback;
  }
  cairo(shape);
  return DrawPath::Cairo;
}

}  // namespace

void RenderSummary::count(DrawPath path) {
  switch (path) {
    case DrawPath::Exact:
      ++exact;
      break;
    case DrawPath::KeptMask:
      ++kept_mask;
      break;
    case DrawPath::Cairo:
      ++cairo;
      break;
    case DrawPath::Fallback:
      ++fallback;
      break;
  }
}

Renderer::~Renderer() {
  for (auto& [id, surface] : textures_) cairo_surface_destroy(surface);
}

void Renderer::set_texture(TextureId id, const RgbaImage& image) {
  // An empty image removes the texture, so no surface of zero size is kept.
  if (image.empty()) {
    free_texture(id);
    return;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  // Cairo asks for a flush before its pixels are written directly and for cairo_surface_mark_dirty
  // afterwards; without the second it may go on using stale contents.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      auto p = image.pixel(x, y);
      std::uint32_t a = p[3];
      // Cairo stores colours multiplied by alpha. The 127 rounds to the nearest value: 200 at
      // alpha 128 is (25600 + 127) / 255 = 100.
      auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      // The format is defined as a 32-bit word in the machine's own byte order, so the pixel is
      // put together with shifts and not byte by byte.
      row[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  auto [it, added] = textures_.try_emplace(id, s);
  // The id already had a picture: the map owns one surface per id, so the old one is destroyed
  // before it is replaced.
  if (!added) {
    cairo_surface_destroy(it->second);
    it->second = s;
  }
}

void Renderer::free_texture(TextureId id) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  cairo_surface_destroy(it->second);
  textures_.erase(it);
}

void Renderer::paint(const std::vector<ClippedShape>& shapes, float ppp, std::uint8_t* argb32,
                     int width, int height, int stride, Color32 clear) {
  paint_within(shapes, 0, ppp, argb32, width, height, stride, &clear, nullptr, nullptr);
}

void Renderer::paint_over(const std::vector<ClippedShape>& shapes, std::size_t first, float ppp,
                          std::uint8_t* argb32, int width, int height, int stride,
                          const std::vector<PixelRect>& region, std::uint8_t* scratch) {
  // Returning here leaves summary_ with the counts of the previous paint.
  if (region.empty() || first >= shapes.size()) return;
  paint_within(shapes, first, ppp, argb32, width, height, stride, nullptr, &region, scratch);
}

namespace {

// Scaled to points, drawing over with grey anti-aliasing, as every shape is painted.
void ready_to_paint(cairo_t* cr, float ppp) {
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_scale(cr, ppp, ppp);
}

}  // namespace

// The pointers are cleared so that a second call does nothing and over builds new objects the next
// time.
void Renderer::KeptTarget::release() {
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
  cr = nullptr;
  surface = nullptr;
  pixels = nullptr;
}

cairo_t* Renderer::KeptTarget::over(std::uint8_t* argb32, int w, int h, int s, float ppp) {
  // The Cairo objects are tied to one buffer and its layout, so a change in any of these values
  // means building them anew.
  if (!cr || argb32 != pixels || w != width || h != height || s != stride ||
      ppp != pixels_per_point) {
    release();
    surface = cairo_image_surface_create_for_data(argb32, CAIRO_FORMAT_ARGB32, w, h, s);
    cr = cairo_create(surface);
    pixels = argb32;
    width = w;
    height = h;
    stride = s;
    pixels_per_point = ppp;
  } else {
    // Others wrote to the pixels since.
    cairo_surface_mark_dirty(surface);
  }
  // A kept context still has the clip, path and scale of its last use. Without the reset, scales
  // would multiply: at ppp = 2 the second use would draw at 4.
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  cairo_identity_matrix(cr);
  ready_to_paint(cr, ppp);
  return cr;
}

// `region` decides the mode. Without it the shapes go straight to the canvas, after an optional
// clear; with it the canvas context is a kept one, shapes out of reach are skipped and the kept
// masks come into play.
void Renderer::paint_within(const std::vector<ClippedShape>& shapes, std::size_t first, float ppp,
                            std::uint8_t* argb32, int width, int height, int stride,
                            const Color32* clear, const std::vector<PixelRect>* region,
                            std::uint8_t* scratch) {
  summary_ = {};
  // A damage repaint, every frame, keeps its Cairo objects; a whole paint makes its own.
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  if (region) {
    cr = canvas_target_.over(argb32, width, height, stride, ppp);
  } else {
    surface =
        cairo_image_surface_create_for_data(argb32, CAIRO_FORMAT_ARGB32, width, height, stride);
    cr = cairo_create(surface);
    if (clear) {
      // SOURCE replaces the old pixels, alpha included. Painting over them would let them show
      // through a translucent clear colour.
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      set_source(cr, *clear);
      cairo_paint(cr);
    }
    ready_to_paint(cr, ppp);
  }
  // The canvas in points, the unit of the clip rectangles: 800 pixels at ppp = 2 are 400 points.
  const Rect canvas{{0, 0}, {width / ppp, height / ppp}};
  const CanvasPixels pixels{argb32, width, height, stride, cr};
  // Draws a shape on a mask's own pixels, without a region limit, and reports whether the exact
  // rasteriser did all of it.
  const CoverageCache::Draw draw_mask = [this, ppp](const CanvasPixels& mask, const Shape& shape) {
    const StrokeTarget target{mask, ppp, mask.rect(), nullptr, {}, stroke_scratch_};
    const auto cairo = [&](const Shape& s) { paint_shape(mask.cr, textures_, s); };
    return draw_shape(target, exact_coverage_, shape, cairo) == DrawPath::Exact;
  };
  PixelRect region_bounds;
  if (region) {
    coverage_.begin_frame();
    for (const PixelRect& r : *region) region_bounds = region_bounds.united(r);
  }
  for (std::size_t i = first; i < shapes.size(); ++i) {
    const ClippedShape& cs = shapes[i];
    if (std::holds_alternative<EmptyShape>(cs.shape.kind)) continue;
    // No clip to the region: Cairo cuts a path's edges at a clip, which moves the coverage of
    // the pixels along the cut by a step. Each shape is drawn whole, exactly as in a whole
    // repaint, and shapes that cannot reach the region are not drawn at all.
    if (region && !reaches_any(cs, ppp, width, height, *region, region_bounds)) continue;
    // Clips fall on whole pixels, as a scissor rectangle would.
    const Rect c = cs.clip_rect.intersect(canvas);
    // Edges are rounded, not the size, so two clips that share an edge meet without gap or
    // overlap: 10.3 points at ppp = 1.5 is 15.45 and becomes pixel 15 for both.
    const PixelRect clip{static_cast<int>(round_half_away(c.min.x * ppp)),
                         static_cast<int>(round_half_away(c.min.y * ppp)),
                         static_cast<int>(round_half_away(c.max.x * ppp)),
                         static_cast<int>(round_half_away(c.max.y * ppp))};
    if (clip.is_empty()) continue;
    // When the cache paints the shape, neither the rasteriser nor Cairo runs for it. Whole
    // repaints skip this step.
    if (region && coverage_.paint(cs.shape, clip, ppp, pixels, *region, draw_mask)) {
      summary_.count(DrawPath::KeptMask);
      continue;
    }
    const StrokeTarget target{pixels, ppp, clip, region, region_bounds, stroke_scratch_};
    const auto cairo = [&](const Shape& s) {
      if (region && scratch) {
        // s may be just the fill or the outline of cs; the whole shape is passed too because its
        // reach on the canvas is worked out from cs.
        paint_on_scratch(cs, s, clip, ppp, argb32, width, height, stride, *region, scratch);
      } else {
        paint_clipped(cr, s, clip, ppp);
      }
    };
    summary_.count(draw_shape(target, exact_coverage_, cs.shape, cairo));
  }
  if (region) coverage_.end_frame();
  if (surface) {
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  } else {
    // The kept context lives on, so its surface is just flushed, which makes sure that the
    // finished pixels are in the caller's buffer.
    cairo_surface_flush(cairo_get_target(cr));
  }
}

void Renderer::paint_clipped(cairo_t* cr, const Shape& shape, const PixelRect& clip, float ppp) {
  cairo_save(cr);
  const double x0 = clip.x0, y0 = clip.y0, x1 = clip.x1, y1 = clip.y1;
  // The clip is in pixels but the context is scaled, so it is divided by ppp and lands on the same
  // whole pixels again. The restore at the end removes it before the next shape.
  cairo_rectangle(cr, x0 / ppp, y0 / ppp, (x1 - x0) / ppp, (y1 - y0) / ppp);
  cairo_clip(cr);
  paint_shape(cr, textures_, shape);
  cairo_restore(cr);
}

// Cairo draws the shape whole, beyond the region too: into the scratch picture, which first
// takes the picture's pixels where the shape reaches the region and gives back just those.
void Renderer::paint_on_scratch(const ClippedShape& cs, const Shape& shape, const PixelRect& clip,
                                float ppp, std::uint8_t* argb32, int width, int height, int stride,
                                const std::vector<PixelRect>& region, std::uint8_t* scratch) {
  // The scratch buffer has no padding between rows: it must hold width * height * 4 bytes.
  cairo_t* scratch_cr = scratch_target_.over(scratch, width, height, width * 4, ppp);
  const CanvasPixels scratch_pixels{scratch, width, height, width * 4, scratch_cr};
  // Uses the context that paint_within set up through canvas_target_.over, so this method works
  // only within a region repaint.
  const CanvasPixels pixels{argb32, width, height, stride, canvas_target_.cr};
  const PixelRect reach = reach_pixels(cs, ppp, width, height);
  PixelRect changed;
  reached_.clear();
  for (const PixelRect& r : region) {
    const PixelRect a = r.intersection(reach);
    if (a.is_empty()) continue;
    reached_.push_back(a);
    // `changed` is the box around the reached rectangles. It can include pixels that are not
    // copied; the copies themselves go by reached_.
    changed = changed.united(a);
  }
  begin_direct_writes(scratch_pixels);
  // The scratch needs the current canvas pixels first, because translucent colours and smoothed
  // edges blend with what lies beneath.
  for (const PixelRect& a : reached_) copy_rect(argb32, stride, scratch, width * 4, a);
  end_direct_writes(scratch_pixels, changed);
  paint_clipped(scratch_cr, shape, clip, ppp);
  // Cairo may still hold back drawing, so it is flushed before the scratch pixels are read
  // directly.
  cairo_surface_flush(cairo_get_target(scratch_cr));
  begin_direct_writes(pixels);
  // What Cairo drew outside the reached rectangles stays in the scratch buffer and does not get to
  // the canvas.
  for (const PixelRect& a : reached_) copy_rect(scratch, width * 4, argb32, stride, a);
  end_direct_writes(pixels, changed);
}

RgbaImage Renderer::render(const std::vector<ClippedShape>& shapes, Vec2 size, float ppp,
                           Color32 clear) {
  // The size is in points: 300 by 200 at ppp = 1.5 makes a picture of 450 by 300 pixels. If either
  // side rounds to zero or less, the result is an empty image.
  int w = static_cast<int>(std::lround(size.x * ppp));
  int h = static_cast<int>(std::lround(size.y * ppp));
  if (w <= 0 || h <= 0) return {};
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
  paint(shapes, ppp, buf.data(), w, h, stride, clear);
  return rgba_from_argb32(buf.data(), w, h, stride);
}

RgbaImage rgba_from_argb32(const std::uint8_t* argb32, int width, int height, int stride) {
  RgbaImage img(width, height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = argb32 + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p;
      // Reads the pixel as a word in native byte order, matching the shifts below, and makes no
      // demand on the buffer's alignment.
      std::memcpy(&p, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
      std::uint32_t a = p >> 24;
      std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)) *
                      4;
      // Undoes the multiplication by alpha with rounding: 100 at alpha 128 gives (25500 + 64) /
      // 128 = 199, one off the 200 that set_texture would have stored as 100. Alpha 0 has no
      // colour to recover and gives black, and the min caps a channel that is larger than its
      // alpha.
      auto un = [a](std::uint32_t c) {
        return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a);
      };
      img.pixels[i] = static_cast<std::uint8_t>(un((p >> 16) & 0xFF));
      img.pixels[i + 1] = static_cast<std::uint8_t>(un((p >> 8) & 0xFF));
      img.pixels[i + 2] = static_cast<std::uint8_t>(un(p & 0xFF));
      img.pixels[i + 3] = static_cast<std::uint8_t>(a);
    }
  }
  return img;
}

}  // namespace quill::gui
