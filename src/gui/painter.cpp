/*
 * Turns drawing calls into shapes stored in a layer of the shared GraphicLayers. The shape helpers
 * build a Shape and pass it to add, which applies the painter's opacity and records it with the
 * clip rectangle; set does the same for a shape already recorded. Painters are cheap to copy:
 * copies share the layers and fonts but have their own layer, clip and opacity, which is how the
 * with_ methods derive one painter from another. Text is laid out by the fonts first and then
 * added as a galley.
 */
#include "gui/painter.h"

namespace quill::gui {

// Keeps the address of `layers`, which must therefore outlive this painter and its copies.
Painter::Painter(GraphicLayers& layers, std::shared_ptr<Fonts> fonts, LayerId layer,
                 const Rect& clip_rect)
    : layers_(&layers), fonts_(std::move(fonts)), layer_(layer), clip_rect_(clip_rect) {}

Painter Painter::with_layer_id(LayerId layer) const {
  Painter p = *this;
  p.layer_ = layer;
  return p;
}

Painter Painter::with_clip_rect(const Rect& clip) const {
  Painter p = *this;
  // Intersecting means a derived painter can narrow the clip but not widen it; set_clip_rect is
  // the way to replace it outright.
  p.clip_rect_ = clip_rect_.intersect(clip);
  return p;
}

// The shape is stored even when invisible, because the returned index must name a slot that set
// can fill later. Opacity is worked into the shape here, so changing the painter's opacity
// afterwards leaves recorded shapes as they are.
ShapeIdx Painter::add(Shape shape) {
  if (!is_visible()) shape = EmptyShape{};
  shape.multiply_opacity(opacity_);
  return {layer_, layers_->list(layer_).add(clip_rect_, std::move(shape))};
}

void Painter::extend(std::vector<Shape> shapes) {
  for (auto& s : shapes) add(std::move(s));
}

// The layer comes from idx, not from this painter, so a painter that has since moved to another
// layer still replaces the right shape. An index past the end of that layer's list, as after a
// drain, is ignored by PaintList::set.
void Painter::set(ShapeIdx idx, Shape shape) {
  if (!is_visible()) shape = EmptyShape{};
  shape.multiply_opacity(opacity_);
  layers_->list(idx.layer).set(idx.index, clip_rect_, std::move(shape));
}

ShapeIdx Painter::line_segment(Pos2 a, Pos2 b, Stroke stroke) {
  return add(Shape::line_segment(a, b, stroke));
}

ShapeIdx Painter::hline(float x0, float x1, float y, Stroke stroke) {
  return add(Shape::hline(x0, x1, y, stroke));
}

ShapeIdx Painter::vline(float x, float y0, float y1, Stroke stroke) {
  return add(Shape::vline(x, y0, y1, stroke));
}

ShapeIdx Painter::line(std::vector<Pos2> points, PathStroke stroke) {
  return add(Shape::line(std::move(points), std::move(stroke)));
}

ShapeIdx Painter::polygon(std::vector<Pos2> points, Color32 fill, PathStroke stroke) {
  return add(Shape::polygon(std::move(points), fill, std::move(stroke)));
}

ShapeIdx Painter::circle(Pos2 center, float radius, Color32 fill, Stroke stroke) {
  return add(Shape::circle(center, radius, fill, stroke));
}

ShapeIdx Painter::circle_filled(Pos2 center, float radius, Color32 fill) {
  return add(Shape::circle_filled(center, radius, fill));
}

ShapeIdx Painter::circle_stroke(Pos2 center, float radius, Stroke stroke) {
  return add(Shape::circle_stroke(center, radius, stroke));
}

ShapeIdx Painter::rect(const Rect& r, CornerRadius radius, Color32 fill, Stroke stroke,
                       StrokeKind kind) {
  return add(Shape::rect(r, radius, fill, stroke, kind));
}

ShapeIdx Painter::rect_filled(const Rect& r, CornerRadius radius, Color32 fill) {
  return add(Shape::rect_filled(r, radius, fill));
}

ShapeIdx Painter::rect_stroke(const Rect& r, CornerRadius radius, Stroke stroke, StrokeKind kind) {
  return add(Shape::rect_stroke(r, radius, stroke, kind));
}

void Painter::dashed_line(const std::vector<Pos2>& points, Stroke stroke, float dash, float gap) {
  // One line becomes several shapes, so there is no single index to return.
  extend(Shape::dashed_line(points, stroke, dash, gap));
}

ShapeIdx Painter::image(TextureId texture, const Rect& r, const Rect& uv, Color32 tint) {
  return add(Shape::image(texture, r, uv, tint));
}

std::shared_ptr<const Galley> Painter::layout(std::string text, const FontId& font, Color32 color,
                                              float max_width) const {
  // The layout calls, and text through them, dereference the fonts and need a painter that was
  // built with them.
  return fonts_->layout(std::move(text), font, color, max_width);
}

std::shared_ptr<const Galley> Painter::layout_no_wrap(std::string text, const FontId& font,
                                                      Color32 color) const {
  return fonts_->layout_no_wrap(std::move(text), font, color);
}

std::shared_ptr<const Galley> Painter::layout_job(const LayoutJob& job) const {
  return fonts_->layout_job(job);
}

Rect Painter::text(Pos2 pos, Align2 anchor, std::string text, const FontId& font, Color32 color) {
  auto g = layout_no_wrap(std::move(text), font, color);
  // The box is worked out while g is still held; the next line moves it away.
  Rect box = anchor.anchor_size(pos, g->size());
  galley(box.min, std::move(g), color);
  return box;
}

ShapeIdx Painter::galley(Pos2 pos, std::shared_ptr<const Galley> g, Color32 fallback_color) {
  return add(Shape::galley(pos, std::move(g), fallback_color));
}

ShapeIdx Painter::galley_with_override_text_color(Pos2 pos, std::shared_ptr<const Galley> g,
                                                  Color32 color) {
  TextShape t;
  t.pos = pos;
  t.galley = std::move(g);
  // With the override set, the renderer uses this colour for all sections of the text, also those
  // that carry a colour of their own.
  t.fallback_color = color;
  t.override_text_color = color;
  return add(std::move(t));
}

}  // namespace quill::gui
