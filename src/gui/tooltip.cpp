#include "gui/tooltip.h"

#include <algorithm>
#include <limits>

#include "gui/ui.h"
#include "gui/widgets/frame.h"

namespace quill::gui {
namespace {

constexpr float kScreenMargin = 4;

// Below the pointer, clear of its arrow; above it when there is no room below. Kept inside the
// screen.
Pos2 place(Pos2 pointer, Vec2 size, const Rect& screen) {
  float x = pointer.x;
  float y = pointer.y + 20;
  if (y + size.y > screen.max.y - kScreenMargin) y = pointer.y - 8 - size.y;
  x = std::min(x, screen.max.x - kScreenMargin - size.x);
  x = std::max(x, screen.min.x + kScreenMargin);
  y = std::max(y, screen.min.y + kScreenMargin);
  return {x, y};
}

}  // namespace

void show_tooltip(Context& ctx, Id widget, const Rect& widget_rect,
                  const std::function<void(Ui&)>& contents, std::optional<Pos2> anchor) {
  auto style = ctx.style();
  Rect screen = ctx.screen_rect();
  Pos2 pointer = anchor ? *anchor : ctx.pointer_hover_pos().value_or(widget_rect.left_bottom());
  Id tip = Id::make("tooltip").with(widget);
  // The box is placed by its size, known only once drawn: the size of its last showing is used,
  // and a change asks for another frame.
  Vec2 known = ctx.data_get<Vec2>(tip).value_or(Vec2{});
  Pos2 pos = place(pointer, known, screen);
  LayerId layer{Order::Tooltip, tip.value()};
  Rect max = Rect::from_min_size(
      pos, {style->spacing.tooltip_width, std::numeric_limits<float>::infinity()});
  Ui ui(ctx, layer, tip, max, screen);
  Response r = Frame::popup(*style).show(ui, [&](Ui& inner) { contents(inner); }).response;
  Vec2 size = r.rect.size();
  if (size != known) {
    ctx.data_insert(tip, size);
    if (place(pointer, size, screen) != pos) ctx.request_repaint();
  }
}

}  // namespace quill::gui
