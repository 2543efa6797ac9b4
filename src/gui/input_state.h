#pragma once
// The input of the current frame, digested: where the pointer is, which buttons and keys went
// down or up, how far to scroll.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui/input.h"

namespace quill::gui {

// A press moved further than this is a drag, not a click.
inline constexpr float kMaxClickDistance = 6.0f;
// Two clicks closer in time than this make a double click.
inline constexpr double kMaxDoubleClickDelay = 0.3;

struct PointerState {
  // Last known position, also after the pointer left the window.
  std::optional<Pos2> latest_pos;
  // Position while the pointer is over the window.
  std::optional<Pos2> hover_pos;
  Vec2 delta;
  bool primary_down = false;
  // Where and when the primary button went down last.
  std::optional<Pos2> press_origin;
  double press_start_time = 0;
  // The current (or just ended) press has moved too far to be a click.
  bool moved_too_much = false;

  // Primary presses and releases of this frame, in order.
  struct ButtonEvent {
    Pos2 pos;
    bool pressed = false;
    Modifiers modifiers;
  };
  std::vector<ButtonEvent> primary_events;
  bool any_pressed() const;
  bool any_released() const;
};

struct InputState {
  RawInput raw;
  Rect screen_rect = Rect::from_min_size({0, 0}, {10000, 10000});
  double time = 0;
  // Seconds since the previous frame.
  float unstable_dt = 1.0f / 60.0f;
  float predicted_dt = 1.0f / 60.0f;
  float pixels_per_point = 1.0f;
  Modifiers modifiers;
  std::vector<Event> events;
  PointerState pointer;
  // Scrolling not yet used by a scroll area this frame.
  Vec2 scroll_delta;
  std::set<Key> keys_down;
  bool focused = true;

  // Digests a new frame's raw input on top of the previous frame's state.
  InputState begin_pass(RawInput new_raw) const;

  // A press (or auto-repeat) of the key this frame, whatever the modifiers.
  bool key_pressed(Key key) const;
  // Presses of the key with exactly these modifiers (shift ignored when ignore_shift); they are
  // removed from the events so nobody else acts on them.
  int count_and_consume_key(Modifiers modifiers, Key key, bool ignore_shift = false);
  bool consume_key(Modifiers modifiers, Key key) {
    return count_and_consume_key(modifiers, key) > 0;
  }
  bool key_down(Key key) const { return keys_down.contains(key); }
  // The window system asked the window to close this frame.
  bool close_requested() const;
  // Where the pointer is for interaction purposes: over the window, or held down anywhere.
  std::optional<Pos2> interact_pos() const;
};

}  // namespace quill::gui
