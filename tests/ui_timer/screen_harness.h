#pragma once
// Runs the timer screen in an off-screen context, frame by frame, with synthetic input, and
// looks through the shapes it produced.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/clock.h"
#include "gui/context.h"
#include "gui/input.h"
#include "gui/shape.h"
#include "gui/ui.h"
#include "records/catalogue.h"
#include "records/day_key.h"
#include "ui/kit/fonts.h"
#include "ui/kit/keys.h"
#include "ui/timer/timer_screen.h"

namespace quill::ui::testing {

inline constexpr gui::Vec2 kScreenSize{360.0f, 480.0f};

// A fixed moment of the monotonic clock, so tests never depend on when they run.
inline Instant test_epoch() {
  return Instant(std::chrono::hours(1000));
}

inline Day test_today() {
  return Day(std::chrono::year(2024), std::chrono::month(3), std::chrono::day(14));
}

inline AppState fresh_state() {
  return new_app_state(Config{}, History{}, std::nullopt);
}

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

inline const gui::TextShape* find_text(const std::vector<gui::Shape>& shapes,
                                       const std::string& text) {
  for (const gui::Shape& s : shapes) {
    const auto* t = s.as<gui::TextShape>();
    if (t && t->galley->text() == text) return t;
  }
  return nullptr;
}

// The screen over the whole 360 x 480 area, in one context kept from frame to frame.
class ScreenHarness {
 public:
  explicit ScreenHarness(Theme theme = default_theme_for_style(ThemeStyle::Standard))
      : theme_(std::move(theme)) {
    install_fonts(ctx_);
  }

  gui::Context& ctx() { return ctx_; }
  const Theme& theme() const { return theme_; }
  void set_theme(Theme theme) { theme_ = std::move(theme); }

  // One frame at `now` (the state's clock) with these events; the toolkit's clock advances by
  // `dt` seconds per frame unless given.
  gui::FrameOutput frame(AppState& state, Instant now, std::vector<gui::Event> events = {},
                         std::optional<double> ui_time = std::nullopt) {
    gui::RawInput input;
    input.screen_rect = gui::Rect::from_min_size({0, 0}, kScreenSize);
    time_ = ui_time.value_or(time_ + 0.1);
    input.time = time_;
    input.events = std::move(events);
    output_ = ctx_.run(std::move(input), [&](gui::Context& ctx) {
      gui::Ui ui = gui::Ui::root(ctx);
      const bool space = take_timer_space(ctx);
      draw_timer_screen(ui, gui::Rect::from_min_size({0, 0}, kScreenSize), state, theme_, now,
                        test_today(), space);
    });
    shapes_ = flatten(output_.shapes);
    return output_;
  }

  // A full click at the point: the pointer moves there (one frame, so the widget under it is
  // known), then presses and lets go.
  void click(AppState& state, Instant now, gui::Pos2 at) {
    frame(state, now, {gui::event::PointerMoved{at}});
    frame(state, now,
          {gui::event::PointerButton{at, gui::PointerButton::Primary, true, {}},
           gui::event::PointerButton{at, gui::PointerButton::Primary, false, {}}});
  }

  // Space pressed and typed.
  void press_space(AppState& state, Instant now) {
    frame(state, now,
          {gui::event::Key{gui::Key::Space, true, false, {}}, gui::event::Text{" "},
           gui::event::Key{gui::Key::Space, false, false, {}}});
  }

  // The pointer rests on the point long enough for its hover text to show (a widget whose
  // identity changed with the last frame is known under the pointer one frame later).
  void hover(AppState& state, Instant now, gui::Pos2 at) {
    frame(state, now, {gui::event::PointerMoved{at}});
    frame(state, now);
    frame(state, now, {}, time_ + 1.0);
  }

  const gui::FrameOutput& output() const { return output_; }
  const std::vector<gui::Shape>& shapes() const { return shapes_; }

 private:
  gui::Context ctx_;
  Theme theme_;
  double time_ = 0;
  gui::FrameOutput output_;
  std::vector<gui::Shape> shapes_;
};

}  // namespace quill::ui::testing
