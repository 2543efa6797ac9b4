// One frame of the window while the timer screen shows: the whole per-frame pass (title bar and
// timer screen, built with the toolkit's context from the shared state) and its rasterisation
// with the Cairo renderer, in each drawing style at 1x and 2x, paused and running mid-round.
// A running timer redraws ten times a second, so each running frame is 100 ms after the last.
// Beside it, measured in the same run: a bare window of the same size (an empty pass and a
// cleared frame). With the damage path, frames are painted as the window shell paints them:
// only where the shapes changed since the last frame, and not at all when nothing did.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/shared_state.h"
#include "frame_timing.h"
#include "gui/context.h"
#include "gui/damage_renderer.h"
#include "gui/render.h"
#include "records/day_key.h"
#include "ui/app.h"
#include "ui/kit/fonts.h"

namespace {

using namespace quill;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One theme of each drawing style, and the default theme (pencil-art in other colours).
const char* const kThemes[] = {"Milk Foam", "Sunny Sketch", "Sketch Light", "Editorial",
                               "Sky Sketch"};
const char* const kStyles[] = {"standard", "pencil-art", "sketch", "editorial", "pencil-art"};

struct Pixels {
  int w, h, stride;
  std::vector<std::uint8_t> bytes;
  explicit Pixels(float ppp)
      : w(static_cast<int>(360 * ppp)),
        h(static_cast<int>(480 * ppp)),
        stride(w * 4),
        bytes(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)) {}
};

class Window {
 public:
  // `left`: what is left of the 25-minute focus round.
  Window(const char* theme, float ppp, bool running, Duration left = 12min + 30s)
      : shared_(make_state(theme)), app_(shared_), ppp_(ppp), pixels_(ppp) {
    app_.saved_config = shared_.lock()->config;
    ui::install_fonts(ctx_);
    AppState& s = *shared_.lock();
    s.round = 2;
    s.goal = "Write the chapter outline";
    s.round_untouched = false;
    s.remaining = left;
    if (running) {
      s.running = true;
      s.deadline = start_ + left;
    }
  }

  gui::FrameOutput build(bool bare) {
    gui::RawInput in;
    in.screen_rect = gui::Rect::from_min_size({0, 0}, {360, 480});
    in.pixels_per_point = ppp_;
    in.time = 0.1 * static_cast<double>(frame_);
    // Ten frames a second, wrapping well before the round's end.
    const Instant now = start_ + (frame_ % 3000) * 100ms;
    ++frame_;
    return ctx_.run(std::move(in), [&](gui::Context& c) {
      if (!bare) ui::update_ui_at(app_, c, now, today_);
    });
  }

  // Paints the frame whole, or, with the damage path on, where it changed since the last one
  // (as the window shell paints).
  void render(const std::vector<gui::ClippedShape>& shapes) {
    if (damage_path_) {
      damage_.paint(shapes, ppp_, pixels_.bytes.data(), pixels_.w, pixels_.h, pixels_.stride,
                    gui::Color32::kBlack);
      return;
    }
    renderer_.paint(shapes, ppp_, pixels_.bytes.data(), pixels_.w, pixels_.h, pixels_.stride,
                    gui::Color32::kBlack);
  }
  void use_damage_path(bool on) { damage_path_ = on; }
  // Off, Cairo draws every shape the toolkit's own rasteriser would.
  void use_exact_coverage(bool on) { renderer_.set_exact_coverage(on); }
  // What the renderer keeps between frames as outline masks.
  std::size_t mask_bytes() const { return renderer_.coverage_stats().bytes; }

 private:
  static SharedState make_state(const char* theme) {
    Config config;
    config.theme = theme;
    AppState state = new_app_state(std::move(config), History{}, std::nullopt);
    state.persist = false;
    return SharedState(std::move(state));
  }

  SharedState shared_;
  ui::TimerApp app_;
  gui::Context ctx_;
  gui::Renderer renderer_;
  gui::DamageRenderer damage_{renderer_};
  bool damage_path_ = false;
  float ppp_;
  Pixels pixels_;
  Instant start_ = Instant(std::chrono::hours(1000));
  Day today_ = *parse_day_key("2026-12-16");
  std::int64_t frame_ = 0;
};

using bench::run_frames;
using bench::Split;
using bench::time_frame;

// Args: theme index, pixels per point, running (0 or 1), damage path (0: whole repaints, 1:
// only what changed).
void BM_TimerScreenFrame(benchmark::State& state) {
  const auto theme = static_cast<std::size_t>(state.range(0));
  const auto ppp = static_cast<float>(state.range(1));
  const bool running = state.range(2) != 0;
  const bool damage_path = state.range(3) != 0;
  state.SetLabel(std::string(kThemes[theme]) + " (" + kStyles[theme] + ") " +
                 std::to_string(state.range(1)) + "x " + (running ? "running" : "paused") +
                 (damage_path ? " damage" : " whole"));

  Window bare(kThemes[theme], ppp, running);
  Window window(kThemes[theme], ppp, running);
  window.use_damage_path(damage_path);
  const bench::FrameFigures f = bench::measure_frames(state, bare, window);
  const double frame = f.frame;
  state.counters["frame_us"] = frame * 1e6;
  state.counters["bare_us"] = f.empty_frame * 1e6;
  state.counters["x_bare"] = frame / f.empty_frame;
  state.counters["mask_kib"] = static_cast<double>(window.mask_bytes()) / 1024;
  // The share of one core that ten such frames a second take.
  state.counters["cpu_at_10fps_pct"] = frame * 10 * 100;
}
BENCHMARK(BM_TimerScreenFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The running timer as the window draws it: frames 100 ms apart on the clock too, the thread
// idle in between, so that each frame starts from caches that other work has had 100 ms to
// evict (the sleep is not timed). Mid-round and at the start of a round, where the pencil-art
// dial has the most moving strokes (the hatching ahead of the progress line's end runs nearly
// all the way round). In one theme of each drawing style and the default theme. Args: theme index,
// pixels per point, seconds left of the 25-minute round, and the own rasteriser on (1) or off
// (0: Cairo draws every shape), to weigh what it saves.
void BM_TimerScreenSpacedFrame(benchmark::State& state) {
  const auto theme = static_cast<std::size_t>(state.range(0));
  const auto ppp = static_cast<float>(state.range(1));
  const std::chrono::seconds left(state.range(2));
  const bool exact = state.range(3) != 0;
  state.SetLabel(std::string(kThemes[theme]) + " (" + kStyles[theme] + ") " +
                 std::to_string(state.range(1)) + "x running, " + std::to_string(left.count()) +
                 " s left, frames 100 ms apart, damage" + (exact ? "" : ", Cairo only"));
  Window window(kThemes[theme], ppp, true, left);
  window.use_damage_path(true);
  window.use_exact_coverage(exact);
  run_frames(window, false, 10);
  Split sum;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(100ms);
    state.ResumeTiming();
    time_frame(window, false, sum);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["build_us"] = sum.build / n * 1e6;
  state.counters["render_us"] = sum.render / n * 1e6;
  state.counters["frame_us"] = (sum.build + sum.render) / n * 1e6;
  state.counters["cpu_at_10fps_pct"] = (sum.build + sum.render) / n * 10 * 100;
}
BENCHMARK(BM_TimerScreenSpacedFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}, {750, 1480}, {1, 0}})
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

// The bare window alone: an empty pass and a cleared frame.
void BM_BareWindowFrame(benchmark::State& state) {
  const auto ppp = static_cast<float>(state.range(0));
  Window bare(kThemes[0], ppp, false);
  run_frames(bare, true, 10);
  for (auto _ : state) {
    gui::FrameOutput out = bare.build(true);
    bare.render(out.shapes);
  }
}
BENCHMARK(BM_BareWindowFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
