#pragma once
// Drives a headless Context frame by frame with synthetic input.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/context.h"
#include "gui/response.h"
#include "gui/ui.h"

namespace quill::gui::testing {

class Harness {
 public:
  Context ctx;
  double time = 0;
  double dt = 1.0 / 60.0;
  Rect screen = Rect::from_min_size({0, 0}, {360, 480});
  Modifiers modifiers;
  std::vector<Event> events;

  // Runs one frame with the queued events, then advances the clock.
  FrameOutput frame(const std::function<void(Ui&)>& build) {
    RawInput in;
    in.screen_rect = screen;
    in.time = time;
    in.modifiers = modifiers;
    in.events = std::exchange(events, {});
    FrameOutput out = ctx.run(std::move(in), [&](Context& c) {
      Ui ui = Ui::root(c);
      build(ui);
    });
    time += dt;
    return out;
  }

  Harness& move(Pos2 p) {
    events.emplace_back(event::PointerMoved{p});
    return *this;
  }
  Harness& press(Pos2 p) {
    events.emplace_back(event::PointerButton{p, PointerButton::Primary, true, modifiers});
    return *this;
  }
  Harness& release(Pos2 p) {
    events.emplace_back(event::PointerButton{p, PointerButton::Primary, false, modifiers});
    return *this;
  }
  Harness& key(Key k, Modifiers m = {}) {
    events.emplace_back(event::Key{k, true, false, m});
    events.emplace_back(event::Key{k, false, false, m});
    return *this;
  }
  Harness& text(std::string t) {
    events.emplace_back(event::Text{std::move(t)});
    return *this;
  }
  Harness& wheel(float dy) {
    events.emplace_back(event::MouseWheel{Vec2{0, dy}, Modifiers{}});
    return *this;
  }
};

inline Modifiers shift() {
  Modifiers m;
  m.shift = true;
  return m;
}
inline Modifiers ctrl() {
  Modifiers m;
  m.ctrl = true;
  m.command = true;
  return m;
}

// Every laid-out text of a frame, in paint order.
inline std::vector<std::string> texts(const FrameOutput& out) {
  std::vector<std::string> all;
  for (const ClippedShape& c : out.shapes) {
    if (auto* t = c.shape.as<TextShape>()) all.push_back(t->galley->job.text);
  }
  return all;
}

inline const TextShape* find_text(const FrameOutput& out, const std::string& text) {
  for (const ClippedShape& c : out.shapes) {
    if (auto* t = c.shape.as<TextShape>(); t && t->galley->job.text == text) return t;
  }
  return nullptr;
}

}  // namespace quill::gui::testing
