/*
 * Turns what happened to a widget into requests to its context: keyboard focus, a tooltip, a
 * pointer icon. Each of these requests is made only while the context has state, so a Response
 * built with the default context leaves them undone. The hover methods return the same object for
 * chaining, and union_with merges two responses into a new one.
 */
#include "gui/response.h"

#include "gui/ui.h"
#include "gui/widgets/label.h"

namespace quill::gui {

void Response::request_focus() const {
  if (!ctx.has_state()) return;
  // The method is const, so the call is made on a copy; this relies on copies of a Context sharing
  // one state.
  Context c = ctx;
  c.request_focus(id);
}

void Response::surrender_focus() const {
  if (!ctx.has_state()) return;
  Context c = ctx;
  c.surrender_focus(id);
}

Response& Response::on_hover_text(WidgetText text) {
  if (!enabled || !ctx.has_state()) return *this;
  // The same test as in on_hover_ui, made early so that no closure is built when no tooltip can
  // show.
  if (!hovered && !(has_focus && ctx.focus_visible())) return *this;
  return on_hover_ui([text = std::move(text)](Ui& ui) { ui.add(Label(text)); });
}

Response& Response::on_hover_ui(std::function<void(Ui&)> add_contents) {
  if (!enabled || !ctx.has_state()) return *this;
  if (hovered) {
    ctx.add_tooltip(id, layer, rect, std::move(add_contents));
  } else if (has_focus && ctx.focus_visible()) {
    // A widget the keyboard reached names itself as the pointer would make it.
    ctx.add_tooltip(id, layer, rect, std::move(add_contents), true);
  }
  return *this;
}

Response& Response::on_disabled_hover_text(std::string text) {
  // The other tooltip methods return early for a disabled widget, so at most one of the two kinds
  // shows when both are chained.
  if (hovered && !enabled && ctx.has_state()) {
    ctx.add_tooltip(id, layer, rect, [text = std::move(text)](Ui& ui) { ui.add(Label(text)); });
  }
  return *this;
}

Response& Response::on_hover_cursor(CursorIcon cursor) {
  if (hovered && ctx.has_state()) ctx.set_cursor_icon(cursor);
  return *this;
}

// Context, id and layer stay those of this response, so focus requests and tooltips on the result
// go to this widget and not to the other.
Response Response::union_with(const Response& o) const {
  Response r = *this;
  r.rect = rect.union_with(o.rect);
  r.interact_rect = interact_rect.union_with(o.interact_rect);
  r.sense = sense | o.sense;
  r.enabled = enabled || o.enabled;
  r.contains_pointer = contains_pointer || o.contains_pointer;
  r.hovered = hovered || o.hovered;
  r.clicked = clicked || o.clicked;
  r.double_clicked = double_clicked || o.double_clicked;
  r.is_pointer_button_down_on = is_pointer_button_down_on || o.is_pointer_button_down_on;
  r.drag_started = drag_started || o.drag_started;
  r.dragged = dragged || o.dragged;
  r.drag_stopped = drag_stopped || o.drag_stopped;
  // The deltas are not added: this widget's own drag wins, and the other's counts only when this
  // one is not dragged.
  r.drag_delta = dragged ? drag_delta : o.drag_delta;
  if (!r.interact_pointer_pos) r.interact_pointer_pos = o.interact_pointer_pos;
  r.changed = changed || o.changed;
  r.has_focus = has_focus || o.has_focus;
  r.gained_focus = gained_focus || o.gained_focus;
  r.lost_focus = lost_focus || o.lost_focus;
  return r;
}

const WidgetVisuals& widget_visuals(const Style& style, const Response& response) {
  if (!response.enabled) return style.visuals.widgets.noninteractive;
  return style.interact(response.sense.interactive(), response.is_pressed_or_focused(),
                        response.hovered);
}

}  // namespace quill::gui
