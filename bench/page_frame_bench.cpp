// One frame of the window on one of the heavier pages: the Activity page with capture mode's demo
// record (150 days of history and the demo goals), or the Themes page's gallery with the Pencil
// Art family open (its seven theme cards, the most of any family). The whole per-frame pass
// (title bar, page, tabs) and its rasterisation with the Cairo renderer, in each drawing style at
// 1x and 2x. Beside it, measured in the same run: an empty frame of the same size (an empty pass
// and a cleared frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/demo_data.h"
#include "core/app_state.h"
#include "core/shared_state.h"
#include "frame_timing.h"
#include "gui/context.h"
#include "gui/render.h"
#include "records/day_key.h"
#include "ui/app.h"
#include "ui/kit/fonts.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

const char* const kThemes[] = {"Milk Foam", "Sunny Sketch", "Sketch Light", "Editorial"};
const char* const kStyles[] = {"standard", "pencil-art", "sketch", "editorial"};
enum PageArg { kActivity, kGallery };
const char* const kPages[] = {"Activity", "gallery"};

class Window {
 public:
  Window(PageArg page, const char* theme, float ppp)
      : shared_(make_state(page, theme, today_)),
        app_(shared_),
        ppp_(ppp),
        w_(static_cast<int>(360 * ppp)),
        h_(static_cast<int>(480 * ppp)),
        pixels_(static_cast<std::size_t>(w_) * 4 * static_cast<std::size_t>(h_)) {
    app_.saved_config = shared_.lock()->config;
    app_.page_open = true;
    if (page == kActivity) {
      app_.page = ui::Page::Activity;
    } else {
      app_.page = ui::Page::Themes;
      app_.gallery_family = ui::ThemeCategory::PencilArt;
    }
    ui::install_fonts(ctx_);
  }

  gui::FrameOutput build(bool empty) {
    gui::RawInput in;
    in.screen_rect = gui::Rect::from_min_size({0, 0}, {360, 480});
    in.pixels_per_point = ppp_;
    in.time = 0.1 * static_cast<double>(frame_++);
    return ctx_.run(std::move(in), [&](gui::Context& c) {
      if (!empty) ui::update_ui_at(app_, c, now_, today_);
    });
  }

  void render(const std::vector<gui::ClippedShape>& shapes) {
    renderer_.paint(shapes, ppp_, pixels_.data(), w_, h_, w_ * 4, gui::Color32::kBlack);
  }

 private:
  static SharedState make_state(PageArg page, const char* theme, Day today) {
    Config config;
    config.theme = theme;
    AppState state = new_app_state(
        std::move(config), page == kActivity ? demo_history(today) : History{}, std::nullopt);
    if (page == kActivity) state.goal_log = demo_goals(today);
    state.persist = false;
    return SharedState(std::move(state));
  }

  Day today_ = *parse_day_key("2026-12-16");
  Instant now_ = Instant(std::chrono::hours(1000));
  SharedState shared_;
  ui::TimerApp app_;
  gui::Context ctx_;
  gui::Renderer renderer_;
  float ppp_;
  int w_, h_;
  std::vector<std::uint8_t> pixels_;
  std::int64_t frame_ = 0;
};

// Args: page, theme index, pixels per point.
void BM_PageFrame(benchmark::State& state) {
  const auto page = static_cast<PageArg>(state.range(0));
  const auto theme = static_cast<std::size_t>(state.range(1));
  const auto ppp = static_cast<float>(state.range(2));
  state.SetLabel(std::string(kPages[page]) + ", " + kThemes[theme] + " (" + kStyles[theme] + ") " +
                 std::to_string(state.range(2)) + "x");

  Window bare(page, kThemes[theme], ppp);
  Window window(page, kThemes[theme], ppp);
  // Both warm up (theme, fonts, glyph caches, pictures) before anything is timed.
  bench::measure_page_frames(state, bare, window);
}
BENCHMARK(BM_PageFrame)
    ->ArgsProduct({{kActivity, kGallery}, {0, 1, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
