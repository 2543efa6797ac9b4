/*
 * Lays out the text unwrapped, claims room for it plus padding, and only then paints, since the
 * frame's look depends on the response that the allocation returns.
 */
#include "gui/widgets/button.h"

#include <algorithm>

namespace quill::gui {

Response Button::show(Ui& ui) && {
  Vec2 padding = ui.spacing().button_padding;
  if (small_) padding.y = 0;
  auto galley =
      text_.into_galley(ui, false, ui.available_width() - 2 * padding.x, TextStyle::Button);
  Vec2 desired = galley->size() + padding * 2;
  if (!small_) desired.y = std::max(desired.y, ui.spacing().interact_size.y);
  // This minimum holds for small buttons too.
  desired = {std::max(desired.x, min_size_.x), std::max(desired.y, min_size_.y)};
  Response response = ui.allocate_response(desired, sense_);
  if (ui.is_rect_visible(response.rect)) {
    const WidgetVisuals& v = widget_visuals(ui.style(), response);
    Painter painter = ui.painter();
    if (frame_) {
      painter.rect(response.rect.expand(v.expansion), corner_radius_.value_or(v.corner_radius),
                   fill_.value_or(v.weak_bg_fill), stroke_.value_or(v.bg_stroke),
                   StrokeKind::Inside);
    }
    // A minimum can make the button wider than its text: 40 wide in 100 starts 30 from the left.
    Pos2 text_pos = response.rect.center() - galley->size() * 0.5f;
    painter.galley(text_pos, galley, v.text_color());
  }
  return response;
}

}  // namespace quill::gui
