/*
 * Turns one frame's raw input into the state that widgets query. begin_pass starts from the
 * previous frame's state, carries over what outlasts a frame (pointer position, the press in
 * progress, held keys), resets the pointer's per-frame parts and replays the new events in order.
 * The key and close queries then scan the kept event list, so a key press consumed there is gone
 * for later key_pressed calls, while key_down still reports the key as held.
 */
#include "gui/input_state.h"

#include <algorithm>

namespace quill::gui {
namespace {

bool modifiers_match(const Modifiers& a, const Modifiers& b, bool ignore_shift) {
  // Ctrl and the command key are one key on this platform.
  return a.alt == b.alt && (a.ctrl || a.command) == (b.ctrl || b.command) &&
         (ignore_shift || a.shift == b.shift);
}

}  // namespace

bool PointerState::any_pressed() const {
  return std::any_of(primary_events.begin(), primary_events.end(),
                     [](const ButtonEvent& e) { return e.pressed; });
}

bool PointerState::any_released() const {
  return std::any_of(primary_events.begin(), primary_events.end(),
                     [](const ButtonEvent& e) { return !e.pressed; });
}

InputState InputState::begin_pass(RawInput new_raw) const {
  InputState s;
  s.screen_rect = new_raw.screen_rect.value_or(screen_rect);
  // Without a time from the platform, the clock moves on by the step the previous frame predicted.
  s.time = new_raw.time.value_or(time + predicted_dt);
  // A clock that runs backwards gives 0 and a long pause counts as one second: 10.0 followed by
  // 13.5 gives 1.0, not 3.5.
  s.unstable_dt = static_cast<float>(std::clamp(s.time - time, 0.0, 1.0));
  s.predicted_dt = new_raw.predicted_dt;
  s.pixels_per_point = new_raw.pixels_per_point.value_or(pixels_per_point);
  s.modifiers = new_raw.modifiers;
  s.focused = new_raw.focused;
  s.keys_down = keys_down;
  s.pointer = pointer;
  s.pointer.delta = {};
  s.pointer.primary_events.clear();

  PointerState& p = s.pointer;
  auto move_to = [&p](Pos2 pos) {
    // Movements add up to the net change of the frame: x going 10, 14, 11 leaves 4 - 3 = 1. The
    // first position ever seen has nothing to be measured from and adds nothing.
    if (p.latest_pos) p.delta += pos - *p.latest_pos;
    p.latest_pos = pos;
    p.hover_pos = pos;
    // Once set, the mark stays even if the pointer returns to the origin; the next primary press
    // clears it.
    if (p.primary_down && p.press_origin && distance(pos, *p.press_origin) > kMaxClickDistance) {
      p.moved_too_much = true;
    }
  };
  for (const Event& e : new_raw.events) {
    if (auto* m = std::get_if<event::PointerMoved>(&e)) {
      move_to(m->pos);
    } else if (auto* b = std::get_if<event::PointerButton>(&e)) {
      // The move comes before the button change, so a release far from the origin is still
      // measured as part of the press and marks it as a drag.
      move_to(b->pos);
      if (b->button != PointerButton::Primary) continue;
      if (b->pressed) {
        p.primary_down = true;
        p.press_origin = b->pos;
        p.press_start_time = s.time;
        p.moved_too_much = false;
      } else {
        p.primary_down = false;
      }
      p.primary_events.push_back({b->pos, b->pressed, b->modifiers});
    } else if (std::holds_alternative<event::PointerGone>(e)) {
      // latest_pos is kept, which lets interact_pos go on answering while the button is held
      // outside the window.
      p.hover_pos.reset();
    } else if (auto* k = std::get_if<event::Key>(&e)) {
      if (k->pressed) {
        s.keys_down.insert(k->key);
      } else {
        s.keys_down.erase(k->key);
      }
    } else if (auto* w = std::get_if<event::MouseWheel>(&e)) {
      s.scroll_delta += w->delta;
    } else if (auto* f = std::get_if<event::WindowFocused>(&e)) {
      // Keys released while another window had the keyboard never report their release.
      if (!f->focused) s.keys_down.clear();
    }
  }
  s.events = std::move(new_raw.events);
  // The events now live in s.events, where they can be consumed; a moved-from vector has no
  // promised content, so it is emptied before raw is stored.
  new_raw.events.clear();
  s.raw = std::move(new_raw);
  return s;
}

bool InputState::close_requested() const {
  return std::any_of(events.begin(), events.end(), [](const Event& e) {
    return std::holds_alternative<event::CloseRequested>(e);
  });
}

bool InputState::key_pressed(Key key) const {
  return std::any_of(events.begin(), events.end(), [key](const Event& e) {
    auto* k = std::get_if<event::Key>(&e);
    return k && k->pressed && k->key == key;
  });
}

int InputState::count_and_consume_key(Modifiers modifiers, Key key, bool ignore_shift) {
  int count = 0;
  std::erase_if(events, [&](const Event& e) {
    auto* k = std::get_if<event::Key>(&e);
    if (k && k->pressed && k->key == key &&
        modifiers_match(k->modifiers, modifiers, ignore_shift)) {
      ++count;
      return true;
    }
    return false;
  });
  return count;
}

std::optional<Pos2> InputState::interact_pos() const {
  if (pointer.hover_pos) return pointer.hover_pos;
  if (pointer.primary_down) return pointer.latest_pos;
  return std::nullopt;
}

}  // namespace quill::gui
