#pragma once
// Runs the whole per-frame pass in an off-screen context with synthetic input.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "gui/context.h"
#include "gui/font_face.h"
#include "gui/shape.h"
#include "support/frame_harness.h"
#include "support/temp_home.h"
#include "ui/app.h"
#include "ui/kit/fonts.h"

namespace quill::ui::testing {

using test::text_colour;
using test::text_rect;

inline Instant test_now() {
  return Instant(std::chrono::hours(1000));
}
inline Day test_today() {
  return *parse_day_key("2026-12-16");
}

// Whether the text is shown with every character's own glyph, from a face that has it: no
// replacement mark for a script the built-in faces lack, no contextual alternate (the light face
// turns the x of "16384x3051" into a multiplication sign and "->" into an arrow).
inline bool drawn_as_written(const gui::TextShape* t) {
  if (t == nullptr) return false;
  for (const gui::Row& row : t->galley->rows) {
    for (const gui::Glyph& g : row.glyphs) {
      if (g.face < 0 || g.glyph_id == 0 ||
          t->galley->faces.at(static_cast<std::size_t>(g.face))->glyph_index(g.chr) != g.glyph_id) {
        return false;
      }
    }
  }
  return true;
}

// The window's whole pass over the shared frame runner; the shown frame is the one the user sees.
class AppHarness : public test::FrameHarness, public test::ShownFrame {
 public:
  explicit AppHarness(Config config = {})
      : shared(new_app_state(std::move(config), History{}, std::nullopt)), app(shared) {
    pixels_per_point = 1;
    shared.lock()->persist = true;
    app.saved_config = shared.lock()->config;
    install_fonts(ctx);
  }

  // One frame as the window shell runs it: a frame that handled input is followed at once by
  // the one more frame that the toolkit asks for, and the user sees that one.
  gui::FrameOutput frame(std::vector<gui::Event> events = {}) {
    const bool had_input = !events.empty();
    run_one(std::move(events), 0.1);
    if (had_input && output.repaint_after && output.repaint_after->count() <= 0) {
      gui::FrameOutput first = output;
      run_one({}, 1.0 / 60.0);
      // What the handled frame asked of the window is kept for the checks.
      output.viewport_commands.insert(output.viewport_commands.begin(),
                                      first.viewport_commands.begin(),
                                      first.viewport_commands.end());
      output.platform_output.open_urls.insert(output.platform_output.open_urls.begin(),
                                              first.platform_output.open_urls.begin(),
                                              first.platform_output.open_urls.end());
    }
    return output;
  }

  // One frame alone, without the follow-up: keys that came before the window's next frame.
  gui::FrameOutput lone_frame(std::vector<gui::Event> events) {
    run_one(std::move(events), 1.0 / 60.0);
    return output;
  }

  void click(gui::Pos2 at) {
    frame({test::pointer_moved(at)});
    frame({test::pointer_pressed(at), test::pointer_released(at)});
  }

  void type(const std::string& text) { frame({gui::event::Text{text}}); }

  // A key pressed and let go, as the window gets it.
  void key(gui::Key k, gui::Modifiers m = {}) { frame(test::key_tap(k, m)); }

  // The focus rings the shown frame drew: rectangles outlined in the style's ring stroke.
  std::vector<gui::Rect> focus_rings() const {
    const gui::Stroke ring = ctx.style()->visuals.focus_ring.stroke;
    std::vector<gui::Rect> rings;
    for (const auto& s : shapes) {
      const auto* r = s.as<gui::RectShape>();
      if (r && r->stroke == ring && r->fill == gui::Color32::kTransparent) rings.push_back(r->rect);
    }
    return rings;
  }
  // Presses Tab until one ring, no wider than `widest`, surrounds the middle of the shown text
  // (the page may scroll on the way); false when it never does.
  bool tab_to_text(const std::string& text, float widest = 360, int most = 60) {
    for (int i = 0; i < most; ++i) {
      key(gui::Key::Tab);
      const gui::TextShape* t = find_text(text);
      const auto rings = focus_rings();
      if (t && rings.size() == 1 && rings[0].width() <= widest &&
          rings[0].contains(test::text_rect(*t).center())) {
        return true;
      }
    }
    return false;
  }

  bool sent(gui::ViewportCommand::Kind kind) const {
    for (const auto& c : output.viewport_commands) {
      if (c.kind == kind) return true;
    }
    return false;
  }

  test::TempHome home;
  Instant now = test_now();
  SharedState shared;
  TimerApp app;

 private:
  void run_one(std::vector<gui::Event> events, double dt) {
    time_ += dt;
    show(run(time_, std::move(events),
             [&](gui::Context& c) { update_ui_at(app, c, now, test_today()); }));
  }

  double time_ = 0;
};

// Centres of the title bar's buttons and of the tabs.
inline constexpr gui::Pos2 kLeftSlot{28, 20};
inline constexpr gui::Pos2 kSecondSlot{62, 20};
inline constexpr gui::Pos2 kCloseButton{332, 20};
inline gui::Pos2 tab_centre(int i) {
  return {(static_cast<float>(i) + 0.5f) * 360.0f / 7.0f, 480 - 23};
}

}  // namespace quill::ui::testing
