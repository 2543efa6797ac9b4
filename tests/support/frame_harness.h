#pragma once
// Runs a headless toolkit context frame by frame with synthetic input, and looks through the
// shapes a frame produced. The timer screen's and the whole window's harnesses build on it.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gui/context.h"
#include "gui/input.h"
#include "gui/shape.h"
#include "gui/ui.h"

namespace quill::test {

// Every shape, with lists opened up.
inline void flatten_into(const gui::Shape& shape, std::vector<gui::Shape>& out) {
  if (const auto* list = shape.as<gui::ListShape>()) {
    for (const gui::Shape& s : list->shapes) flatten_into(s, out);
  } else {
    out.push_back(shape);
  }
}

inline std::vector<gui::Shape> flatten(const std::vector<gui::ClippedShape>& shapes) {
  std::vector<gui::Shape> out;
  for (const gui::ClippedShape& c : shapes) flatten_into(c.shape, out);
  return out;
}

// The texts drawn, as laid out (an overflow mark included).
inline std::vector<std::string> texts_of(const std::vector<gui::Shape>& shapes) {
  std::vector<std::string> out;
  for (const gui::Shape& s : shapes) {
    if (const auto* t = s.as<gui::TextShape>()) out.push_back(t->galley->text());
  }
  return out;
}

// The first text shape that reads exactly `text` as laid out, or null.
inline const gui::TextShape* find_text(const std::vector<gui::Shape>& shapes,
                                       const std::string& text) {
  for (const gui::Shape& s : shapes) {
    const auto* t = s.as<gui::TextShape>();
    if (t && t->galley->text() == text) return t;
  }
  return nullptr;
}

// The same over a frame's shapes as produced (lists left closed), by the text as written rather
// than as laid out: what the toolkit's own tests look for.
inline std::vector<std::string> texts(const gui::FrameOutput& out) {
  std::vector<std::string> all;
  for (const gui::ClippedShape& c : out.shapes) {
    if (auto* t = c.shape.as<gui::TextShape>()) all.push_back(t->galley->job.text);
  }
  return all;
}
inline const gui::TextShape* find_text(const gui::FrameOutput& out, const std::string& text) {
  for (const gui::ClippedShape& c : out.shapes) {
    if (auto* t = c.shape.as<gui::TextShape>(); t && t->galley->job.text == text) return t;
  }
  return nullptr;
}

// Where a text shape stands, and the colour of its first section as drawn.
inline gui::Rect text_rect(const gui::TextShape& t) {
  return gui::Rect::from_min_size(t.pos, t.galley->size());
}
inline gui::Color32 text_colour(const gui::TextShape& t) {
  const gui::Color32 c = t.galley->job.sections.at(0).format.color;
  return c == gui::Color32::kPlaceholder ? t.fallback_color : c;
}

// Synthetic input.
inline gui::Event pointer_moved(gui::Pos2 at) {
  return gui::event::PointerMoved{at};
}
inline gui::Event pointer_pressed(gui::Pos2 at, gui::Modifiers m = {}) {
  return gui::event::PointerButton{at, gui::PointerButton::Primary, true, m};
}
inline gui::Event pointer_released(gui::Pos2 at, gui::Modifiers m = {}) {
  return gui::event::PointerButton{at, gui::PointerButton::Primary, false, m};
}
// A key pressed and let go.
inline std::vector<gui::Event> key_tap(gui::Key k, gui::Modifiers m = {}) {
  return {gui::event::Key{k, true, false, m}, gui::event::Key{k, false, false, m}};
}

inline gui::Modifiers shift() {
  gui::Modifiers m;
  m.shift = true;
  return m;
}
inline gui::Modifiers ctrl() {
  gui::Modifiers m;
  m.ctrl = true;
  m.command = true;
  return m;
}

// One context kept from frame to frame over a fixed screen. Each harness keeps its own clock and
// says what a frame lays out.
class FrameHarness {
 public:
  gui::Context ctx;
  gui::Rect screen = gui::Rect::from_min_size({0, 0}, {360, 480});
  // Left to the toolkit's default when unset.
  std::optional<float> pixels_per_point;
  gui::Modifiers modifiers;

  // One frame at the toolkit time `time` with these events.
  gui::FrameOutput run(double time, std::vector<gui::Event> events,
                       const std::function<void(gui::Context&)>& build) {
    gui::RawInput in;
    in.screen_rect = screen;
    in.pixels_per_point = pixels_per_point;
    in.time = time;
    in.modifiers = modifiers;
    in.events = std::move(events);
    return ctx.run(std::move(in), build);
  }
  // The same, with the frame laid out from the root of the screen.
  gui::FrameOutput run_ui(double time, std::vector<gui::Event> events,
                          const std::function<void(gui::Ui&)>& build) {
    return run(time, std::move(events), [&](gui::Context& c) {
      gui::Ui ui = gui::Ui::root(c);
      build(ui);
    });
  }
};

// A harness that keeps the frame the user sees, with its shapes opened up, to look through.
class ShownFrame {
 public:
  gui::FrameOutput output;
  std::vector<gui::Shape> shapes;

  const gui::FrameOutput& show(gui::FrameOutput out) {
    output = std::move(out);
    shapes = flatten(output.shapes);
    return output;
  }

  // The shown frame's text shape that reads exactly `text`, or null.
  const gui::TextShape* find_text(const std::string& text) const {
    return test::find_text(shapes, text);
  }
  bool shows_text(const std::string& text) const { return find_text(text) != nullptr; }
  // Where that text stands; an empty rectangle (and a test failure) when it is not shown.
  gui::Rect text_box(const std::string& text) const {
    const gui::TextShape* t = find_text(text);
    EXPECT_NE(t, nullptr) << text;
    return t ? text_rect(*t) : gui::Rect{};
  }
};

}  // namespace quill::test
