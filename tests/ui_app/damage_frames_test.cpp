// The window's frames painted where they changed only, against a whole repaint of each: the
// running timer in every drawing style, and every page under a moving pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app_harness.h"
#include "gui/damage_renderer.h"
#include "gui/render.h"

namespace quill::ui::testing {
namespace {

using namespace std::chrono_literals;

// One theme of each drawing style.
const char* const kStyleThemes[] = {"Milk Foam", "Sunny Sketch", "Sketch Light", "Editorial"};

class Canvas {
 public:
  explicit Canvas(float ppp)
      : ppp_(ppp),
        w_(static_cast<int>(360 * ppp)),
        h_(static_cast<int>(480 * ppp)),
        pixels_(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4),
        whole_(pixels_.size()) {}

  // The frame painted both ways; true when the pictures agree byte for byte.
  bool paint(const gui::FrameOutput& out) {
    for (const auto& t : out.textures_delta.set) renderer_.set_texture(t.id, *t.image);
    if (!out.textures_delta.set.empty()) damage_.invalidate();
    last_ =
        damage_.paint(out.shapes, ppp_, pixels_.data(), w_, h_, w_ * 4, gui::Color32::kTransparent);
    renderer_.paint(out.shapes, ppp_, whole_.data(), w_, h_, w_ * 4, gui::Color32::kTransparent);
    return pixels_ == whole_;
  }
  const gui::PaintedArea& last() const { return last_; }
  std::int64_t area() const { return static_cast<std::int64_t>(w_) * h_; }

 private:
  gui::Renderer renderer_;
  gui::DamageRenderer damage_{renderer_};
  float ppp_;
  int w_, h_;
  std::vector<std::uint8_t> pixels_, whole_;
  gui::PaintedArea last_;
};

Config themed(const char* theme) {
  Config c;
  c.theme = theme;
  return c;
}

void start_running(AppHarness& h) {
  AppState& s = *h.shared.lock();
  s.round = 2;
  s.goal = "Write the chapter outline";
  s.round_untouched = false;
  s.remaining = 12min + 30s;
  s.running = true;
  s.deadline = h.now + 12min + 30s;
}

TEST(DamageFrames, RunningTimerMatchesAWholeRepaintForAMinuteInEveryStyle) {
  for (const char* theme : kStyleThemes) {
    // A minute at 1x, ten seconds at 2x; ten frames a second as the running timer draws them.
    for (const auto& [ppp, frames] : {std::pair{1.0f, 600}, std::pair{2.0f, 100}}) {
      AppHarness h(themed(theme));
      h.pixels_per_point = ppp;
      start_running(h);
      // Frames fall between the dial's steps, as a real window's do.
      h.now += 30ms;
      Canvas canvas(ppp);
      int whole = 0, shown = 0;
      std::int64_t painted_area = 0;
      for (int i = 0; i < frames; ++i) {
        h.frame();
        ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << ppp << "x, frame " << i;
        whole += canvas.last().whole ? 1 : 0;
        shown += canvas.last().is_empty() ? 0 : 1;
        for (const auto& r : canvas.last().rects) painted_area += r.area();
        h.now += 100ms;
      }
      // Only the first frames repaint whole: the dial's hand-drawn wobble holds still while the
      // timer runs, so the rest is the hand, the digits and whatever animates.
      EXPECT_LE(whole, 3) << theme << " " << ppp << "x";
      EXPECT_LT(painted_area / frames, canvas.area() / 3) << theme << " " << ppp << "x";
      // In a 25-minute round the dial moves in steps of half a second at 1x and a quarter at 2x,
      // the time text once a second: the frames between show nothing.
      const int steps_per_second = ppp == 1.0f ? 2 : 4;
      EXPECT_LE(shown, 1 + frames / 10 * steps_per_second) << theme << " " << ppp << "x";
      EXPECT_GE(shown, frames / 10 * steps_per_second - 1) << theme << " " << ppp << "x";
    }
  }
}

TEST(DamageFrames, EveryPageMatchesAWholeRepaintUnderAMovingPointer) {
  const char* const pages[] = {"timer", "options", "themes", "family", "editor",  "colors", "stats",
                               "goals", "board",   "player", "signin", "account", "about"};
  const EnvLookup no_env = [](const char*) { return std::optional<std::string>(); };
  for (const char* theme : kStyleThemes) {
    for (const char* page : pages) {
      AppHarness h(themed(theme));
      open_capture_page(h.app, *h.shared.lock(), page, no_env, test_today());
      Canvas canvas(1);
      h.frame();
      ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page;
      // Hover over rows, buttons and tabs: highlights come and go, tooltips open.
      for (float y = 12; y < 480; y += 37) {
        const gui::Pos2 at{40 + static_cast<float>(static_cast<int>(y) * 7 % 280), y};
        h.frame({gui::event::PointerMoved{at}});
        ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page << " at y " << y;
        h.frame();
        ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page << " after y " << y;
      }
      h.frame({gui::event::MouseWheel{{0, -200}, {}}});
      ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page << " scrolled";
      h.frame();
      ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page << " scrolled";
    }
  }
}

TEST(DamageFrames, AnUnchangedPausedWindowPaintsNothing) {
  AppHarness h(themed("Sunny Sketch"));
  Canvas canvas(1);
  for (int i = 0; i < 5; ++i) {
    h.frame();
    ASSERT_TRUE(canvas.paint(h.output));
  }
  h.frame();
  ASSERT_TRUE(canvas.paint(h.output));
  EXPECT_TRUE(canvas.last().is_empty());
}

}  // namespace
}  // namespace quill::ui::testing
