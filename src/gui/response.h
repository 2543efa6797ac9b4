#pragma once
// What a widget senses, and what happened to it this frame.
#include <functional>
#include <optional>
#include <string>

#include "gui/context.h"
#include "gui/geometry.h"
#include "gui/id.h"
#include "gui/layers.h"
#include "gui/output.h"
#include "gui/sense.h"
#include "gui/widget_text.h"

namespace quill::gui {

class Ui;
struct WidgetVisuals;

struct Response {
  Context ctx{Context::NoState{}};
  Id id;
  LayerId layer;
  // The widget's rectangle, and the part of it that reacts (clipped to the visible area).
  Rect rect;
  Rect interact_rect;
  Sense sense;
  bool enabled = true;

  // The pointer is inside the widget's reacting area (whether or not another widget is on top).
  bool contains_pointer = false;
  bool hovered = false;
  // A primary click, or a keyboard activation (Enter or Space) while the widget has the keyboard.
  bool clicked = false;
  bool double_clicked = false;
  // The primary button went down on this widget and is still held (or was released this frame).
  bool is_pointer_button_down_on = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  // Pointer movement while dragged, this frame.
  Vec2 drag_delta;
  // The pointer position while the button is held on the widget (and in the frame it is let go).
  std::optional<Pos2> interact_pointer_pos;
  // The widget changed its value (text edited, toggled).
  bool changed = false;
  bool has_focus = false;
  bool gained_focus = false;
  bool lost_focus = false;

  bool is_pressed_or_focused() const { return is_pointer_button_down_on || has_focus; }
  void mark_changed() { changed = true; }
  // Asks for the keyboard for this widget (takes effect at once).
  void request_focus() const;
  void surrender_focus() const;

  // Shows the text in a small box near the pointer after the pointer rested on the widget.
  Response& on_hover_text(WidgetText text);
  Response& on_hover_ui(std::function<void(Ui&)> add_contents);
  // The same text when the widget is disabled.
  Response& on_disabled_hover_text(std::string text);
  Response& on_hover_cursor(CursorIcon cursor);

  // The widget's rectangles and events together with another's (a label beside its box).
  Response union_with(const Response& other) const;
};

const WidgetVisuals& widget_visuals(const Style& style, const Response& response);

}  // namespace quill::gui
