/*
 * Lays out the text first, since the galley's size is the room the label claims, then paints it at
 * that room's top left corner if visible.
 */
#include "gui/widgets/label.h"

namespace quill::gui {

Response Label::show(Ui& ui) && {
  bool wrap = wrap_.value_or(ui.layout().is_vertical());
  auto galley = text_.into_galley(ui, wrap, ui.available_width(), TextStyle::Body);
  auto [rect, response] = ui.allocate_exact_size(galley->size(), sense_);
  if (ui.is_rect_visible(rect)) {
    Color32 color = sense_.interactive() ? widget_visuals(ui.style(), response).text_color()
                                         : ui.visuals().text_color();
    ui.painter().galley(rect.min, galley, color);
  }
  return response;
}

}  // namespace quill::gui
