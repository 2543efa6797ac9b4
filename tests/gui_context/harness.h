/*
 * Tests queue input with chainable calls, and the next frame() hands all of it to the context in
 * the order queued, then moves the clock on. State in the context carries over from frame to
 * frame.
 */
#pragma once
// Drives a headless Context frame by frame with synthetic input.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/context.h"
#include "gui/response.h"
#include "gui/ui.h"
#include "support/frame_harness.h"

namespace quill::gui::testing {

using test::ctrl;
using test::find_text;
using test::shift;
using test::texts;

class Harness : public test::FrameHarness {
 public:
  double time = 0;
  double dt = 1.0 / 60.0;
  std::vector<Event> events;

  // Runs one frame with the queued events, then advances the clock.
  FrameOutput frame(const std::function<void(Ui&)>& build) {
    // The queue is emptied as it is passed on, so an event reaches one frame only.
    FrameOutput out = run_ui(time, std::exchange(events, {}), build);
    time += dt;
    return out;
  }

  Harness& move(Pos2 p) {
    events.push_back(test::pointer_moved(p));
    return *this;
  }
  Harness& press(Pos2 p) {
    events.push_back(test::pointer_pressed(p, modifiers));
    return *this;
  }
  Harness& release(Pos2 p) {
    events.push_back(test::pointer_released(p, modifiers));
    return *this;
  }
  // Modifiers come from the argument here, whereas press() and release() use the harness's current
  // ones.
  Harness& key(Key k, Modifiers m = {}) {
    for (Event& e : test::key_tap(k, m)) events.push_back(std::move(e));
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

}  // namespace quill::gui::testing
