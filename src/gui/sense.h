#pragma once
// What a widget reacts to.

namespace quill::gui {

struct Sense {
  bool click = false;
  bool drag = false;
  // Can hold the keyboard (reached with Tab).
  bool focusable = false;
  // Takes typed text while it holds the keyboard (a text field): keys that are shortcuts
  // elsewhere are its own then.
  bool text = false;

  static constexpr Sense hover() { return {}; }
  static constexpr Sense clicks() { return {true, false, true}; }
  static constexpr Sense drags() { return {false, true, true}; }
  static constexpr Sense click_and_drag() { return {true, true, true}; }
  // A text field: pressed, dragged across to select, and typed into.
  static constexpr Sense text_field() { return {true, true, true, true}; }
  // The same, but never takes the keyboard.
  constexpr Sense unfocusable() const { return {click, drag, false, false}; }

  constexpr bool interactive() const { return click || drag; }
  constexpr Sense operator|(Sense o) const {
    return {click || o.click, drag || o.drag, focusable || o.focusable, text || o.text};
  }
  friend constexpr bool operator==(Sense, Sense) = default;
};

}  // namespace quill::gui
