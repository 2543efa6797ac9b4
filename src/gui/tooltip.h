#pragma once
// Hover texts: a small framed box near the pointer, on the tooltip layer above everything else.
#include <functional>
#include <optional>

#include "gui/context.h"

namespace quill::gui {

// Shows the contents for the widget now (the context decides when; see Response::on_hover_ui),
// near `anchor` when given (a widget that holds the keyboard), else near the pointer.
void show_tooltip(Context& ctx, Id widget, const Rect& widget_rect,
                  const std::function<void(Ui&)>& contents,
                  std::optional<Pos2> anchor = std::nullopt);

}  // namespace quill::gui
