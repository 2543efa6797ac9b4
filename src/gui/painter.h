#pragma once
// Paints shapes into one layer under a clip rectangle and an opacity factor.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/fonts.h"
#include "gui/layers.h"
#include "gui/shape.h"

namespace quill::gui {

class Painter {
 public:
  // `fonts` lays out the text the painter draws; it may be null for a painter of shapes only.
  Painter(GraphicLayers& layers, std::shared_ptr<Fonts> fonts, LayerId layer,
          const Rect& clip_rect = Rect::everything());

  LayerId layer_id() const { return layer_; }
  void set_layer_id(LayerId layer) { layer_ = layer; }
  // The same painter on another layer.
  Painter with_layer_id(LayerId layer) const;

  const Rect& clip_rect() const { return clip_rect_; }
  void set_clip_rect(const Rect& clip) { clip_rect_ = clip; }
  // The same painter clipped further (the intersection of both rectangles).
  Painter with_clip_rect(const Rect& clip) const;

  float opacity() const { return opacity_; }
  void set_opacity(float opacity) { opacity_ = std::clamp(opacity, 0.0f, 1.0f); }
  void multiply_opacity(float factor) { set_opacity(opacity_ * factor); }
  bool is_visible() const { return opacity_ > 0; }

  Fonts& fonts() const { return *fonts_; }
  const std::shared_ptr<Fonts>& fonts_ptr() const { return fonts_; }

  // An invisible painter records an empty shape, so the index stays usable.
  ShapeIdx add(Shape shape);
  void extend(std::vector<Shape> shapes);
  // Replaces an earlier shape of this frame (with this painter's clip and opacity).
  void set(ShapeIdx idx, Shape shape);

  ShapeIdx line_segment(Pos2 a, Pos2 b, Stroke stroke);
  ShapeIdx hline(float x0, float x1, float y, Stroke stroke);
  ShapeIdx vline(float x, float y0, float y1, Stroke stroke);
  // Open polyline.
  ShapeIdx line(std::vector<Pos2> points, PathStroke stroke);
  // Closed polygon, filled and outlined.
  ShapeIdx polygon(std::vector<Pos2> points, Color32 fill, PathStroke stroke);
  ShapeIdx circle(Pos2 center, float radius, Color32 fill, Stroke stroke);
  ShapeIdx circle_filled(Pos2 center, float radius, Color32 fill);
  ShapeIdx circle_stroke(Pos2 center, float radius, Stroke stroke);
  ShapeIdx rect(const Rect& rect, CornerRadius radius, Color32 fill, Stroke stroke,
                StrokeKind kind = StrokeKind::Middle);
  ShapeIdx rect_filled(const Rect& rect, CornerRadius radius, Color32 fill);
  ShapeIdx rect_stroke(const Rect& rect, CornerRadius radius, Stroke stroke,
                       StrokeKind kind = StrokeKind::Middle);
  // Dashes measured along the polyline (Shape::dashed_line).
  void dashed_line(const std::vector<Pos2>& points, Stroke stroke, float dash, float gap);
  ShapeIdx image(TextureId texture, const Rect& rect, const Rect& uv, Color32 tint);

  std::shared_ptr<const Galley> layout(std::string text, const FontId& font, Color32 color,
                                       float max_width) const;
  std::shared_ptr<const Galley> layout_no_wrap(std::string text, const FontId& font,
                                               Color32 color) const;
  std::shared_ptr<const Galley> layout_job(const LayoutJob& job) const;

  // One line of text placed so that its `anchor` point sits on `pos`; returns its box.
  Rect text(Pos2 pos, Align2 anchor, std::string text, const FontId& font, Color32 color);
  // Laid-out text with its top-left corner at pos.
  ShapeIdx galley(Pos2 pos, std::shared_ptr<const Galley> galley, Color32 fallback_color);
  ShapeIdx galley_with_override_text_color(Pos2 pos, std::shared_ptr<const Galley> galley,
                                           Color32 color);

 private:
  GraphicLayers* layers_;
  std::shared_ptr<Fonts> fonts_;
  LayerId layer_;
  Rect clip_rect_;
  float opacity_ = 1.0f;
};

}  // namespace quill::gui
