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
#include "support/frame_harness.h"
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

using test::find_text;
using test::flatten;
using test::flatten_into;
using test::texts_of;

// The screen over the whole 360 x 480 area, in one context kept from frame to frame.
class ScreenHarness {
 public:
  explicit ScreenHarness(Theme theme = default_theme_for_style(ThemeStyle::Standard))
      : theme_(std::move(theme)) {
    frames_.screen = gui::Rect::from_min_size({0, 0}, kScreenSize);
    install_fonts(frames_.ctx);
  }

  gui::Context& ctx() { return frames_.ctx; }
  void set_pixels_per_point(float ppp) { frames_.pixels_per_point = ppp; }
  const Theme& theme() const { return theme_; }
  void set_theme(Theme theme) { theme_ = std::move(theme); }

  // One frame at `now` (the state's clock) with these events; the toolkit's clock advances by
  // `dt` seconds per frame unless given.
  gui::FrameOutput frame(AppState& state, Instant now, std::vector<gui::Event> events = {},
                         std::optional<double> ui_time = std::nullopt) {
    time_ = ui_time.value_or(time_ + 0.1);
    shown_.show(frames_.run(time_, std::move(events), [&](gui::Context& ctx) {
      gui::Ui ui = gui::Ui::root(ctx);
      const bool space = take_timer_space(ctx);
      draw_timer_screen(ui, gui::Rect::from_min_size({0, 0}, kScreenSize), state, theme_, now,
                        test_today(), space);
    }));
    return shown_.output;
  }

  // A full click at the point: the pointer moves there (one frame, so the widget under it is
  // known), then presses and lets go.
  void click(AppState& state, Instant now, gui::Pos2 at) {
    frame(state, now, {test::pointer_moved(at)});
    frame(state, now, {test::pointer_pressed(at), test::pointer_released(at)});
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
    frame(state, now, {test::pointer_moved(at)});
    frame(state, now);
    frame(state, now, {}, time_ + 1.0);
  }

  const gui::FrameOutput& output() const { return shown_.output; }
  const std::vector<gui::Shape>& shapes() const { return shown_.shapes; }

 private:
  test::FrameHarness frames_;
  test::ShownFrame shown_;
  Theme theme_;
  double time_ = 0;
};

}  // namespace quill::ui::testing
