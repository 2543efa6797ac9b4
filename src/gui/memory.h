#pragma once
// What the toolkit remembers between frames: keyboard focus, the widget being pressed or dragged,
// hover-text timing and any widget state stored by id (scroll offsets, text cursors).
#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

#include "gui/id.h"
#include "gui/sense.h"

namespace quill::gui {

enum class FocusMove { None, Next, Previous };

struct FocusState {
  std::optional<Id> focused;
  // Who had the keyboard as the previous frame's widgets left it, before Tab moved it on; a
  // widget compares it with `focused` to report gained and lost focus.
  std::optional<Id> focused_at_pass_start;
  std::optional<Id> focused_at_pass_end;
  // Tab or Shift+Tab was pressed this frame.
  FocusMove pending_move = FocusMove::None;
  // Widgets that could take the keyboard, in the order they were shown this frame.
  std::vector<Id> focusable;
  // Whether the focused widget showed itself this frame.
  bool focused_seen = false;
  // The keyboard got there by Tab: the widget shows a focus ring until the pointer is used.
  bool visible = false;
  // Tab just moved the keyboard: an enclosing scroll area brings the widget into view.
  bool reveal = false;
  // The frame in which Enter or Space pressed the focused widget, so that a field the press
  // opens (in that frame or the next) does not take the key as typed; and whether it was a Space
  // whose typed space had not come yet.
  std::optional<std::uint64_t> key_press_frame;
  bool key_press_text_to_come = false;
};

struct InteractionState {
  // The widget the primary button went down on, while it is held.
  std::optional<Id> active;
  Sense active_sense;
  // The active widget once its drag has begun.
  std::optional<Id> dragged;
  bool drag_started_this_pass = false;
  // A press this frame that no widget of the previous frame was under; the first widget of this
  // frame that lies under it takes it.
  bool press_unclaimed = false;
  // Released this frame: the widget that was active, whether it was dragged, and whether the
  // press was a click.
  std::optional<Id> released;
  bool released_was_drag = false;
  bool release_is_click = false;
  // For double clicks.
  std::optional<Id> last_click_id;
  double last_click_time = -1e9;
  bool double_click_this_pass = false;
};

struct TooltipState {
  // The widget whose hover text is waiting or showing, and since when.
  std::optional<Id> id;
  double since = 0;
  // When a hover text was last shown.
  double last_shown = -1e9;
};

class Memory {
 public:
  FocusState focus;
  InteractionState interaction;
  TooltipState tooltip;

  std::optional<Id> focused() const { return focus.focused; }
  bool has_focus(Id id) const { return focus.focused == id; }
  void request_focus(Id id) {
    if (focus.focused != id) focus.visible = false;
    focus.focused = id;
  }
  void surrender_focus(Id id) {
    if (focus.focused == id) focus.focused.reset();
  }
  bool lost_focus(Id id) const { return focus.focused_at_pass_start == id && focus.focused != id; }
  bool gained_focus(Id id) const {
    return focus.focused == id && focus.focused_at_pass_start != id;
  }

  template <class T>
  T* get(Id id) {
    auto it = data_.find({id, std::type_index(typeid(T))});
    return it == data_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <class T>
  T& get_or_insert(Id id, T value = T{}) {
    auto [it, added] = data_.try_emplace({id, std::type_index(typeid(T))}, std::move(value));
    return *std::any_cast<T>(&it->second);
  }
  template <class T>
  void insert(Id id, T value) {
    data_[{id, std::type_index(typeid(T))}] = std::move(value);
  }
  template <class T>
  void remove(Id id) {
    data_.erase({id, std::type_index(typeid(T))});
  }
  void clear_data() { data_.clear(); }

 private:
  std::map<std::pair<Id, std::type_index>, std::any> data_;
};

}  // namespace quill::gui
