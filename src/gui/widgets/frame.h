#pragma once
// A rectangle drawn behind a group of widgets, with margins inside and outside it.
#include <utility>

#include "gui/style.h"
#include "gui/ui.h"

namespace quill::gui {

struct Frame {
  Margin inner_margin;
  Margin outer_margin;
  CornerRadius corner_radius;
  Color32 fill = Color32::kTransparent;
  Stroke stroke;

  // No margin, fill or outline: only groups its contents.
  static Frame none() { return {}; }
  static Frame popup(const Style& style) {
    Frame f;
    f.inner_margin = style.spacing.menu_margin;
    f.corner_radius = style.visuals.menu_corner_radius;
    f.fill = style.visuals.window_fill;
    f.stroke = style.visuals.window_stroke;
    return f;
  }

  template <class F>
  auto show(Ui& ui, F&& add_contents) -> InnerResponse<std::invoke_result_t<F, Ui&>>;
};

template <class F>
auto Frame::show(Ui& ui, F&& add_contents) -> InnerResponse<std::invoke_result_t<F, Ui&>> {
  Painter painter = ui.painter();
  // The background goes under the contents, but its size is known only after them.
  ShapeIdx background = painter.add(EmptyShape{});
  Rect room = ui.available_rect_before_wrap();
  Rect content_max = shrink_by(shrink_by(room, outer_margin), inner_margin);
  Ui child = ui.new_child(UiBuilder().max_rect(content_max).layout(ui.layout()));
  auto finish = [&]() {
    Rect frame_rect = expand_by(child.min_rect(), inner_margin);
    if (!fill.is_transparent() || !stroke.is_empty()) {
      painter.set(background,
                  Shape::rect(frame_rect, corner_radius, fill, stroke, StrokeKind::Inside));
    }
    return ui.allocate_rect(expand_by(frame_rect, outer_margin), Sense::hover());
  };
  return inner_response(child, std::forward<F>(add_contents), finish);
}

}  // namespace quill::gui
