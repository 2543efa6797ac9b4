#pragma once
// Times the two halves of a window frame apart: building its shapes and rasterising them. A
// Window offers build(bool bare) -> FrameOutput and render(shapes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "gui/output.h"

namespace quill::bench {

struct Split {
  double build = 0, render = 0;
};

// Builds and renders one frame, adding the two halves' times to `total`; returns its shape count.
template <class Window>
std::size_t time_frame(Window& w, bool bare, Split& total) {
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  gui::FrameOutput out = w.build(bare);
  auto t1 = Clock::now();
  w.render(out.shapes);
  auto t2 = Clock::now();
  total.build += std::chrono::duration<double>(t1 - t0).count();
  total.render += std::chrono::duration<double>(t2 - t1).count();
  return out.shapes.size();
}

// Builds and renders `frames` frames, timing the two halves apart.
template <class Window>
Split run_frames(Window& w, bool bare, std::int64_t frames) {
  Split total;
  for (std::int64_t i = 0; i < frames; ++i) time_frame(w, bare, total);
  return total;
}

// What `measure_frames` found, in seconds per frame.
struct FrameFigures {
  double frame = 0;        // the window's frame: build + render
  double empty_frame = 0;  // the bare window's
};

// Times the window's frames for the benchmark, beside `bare` (an empty pass and a cleared frame of
// the same size) measured first; both windows are warmed up with ten frames. Counters: shapes,
// build_us and render_us; the caller adds its own from the figures returned.
template <class Window>
FrameFigures measure_frames(benchmark::State& state, Window& bare, Window& window) {
  run_frames(bare, true, 10);
  constexpr int kEmptyFrames = 100;
  const Split empty = run_frames(bare, true, kEmptyFrames);
  run_frames(window, false, 10);  // theme applied, fonts and glyph caches warm
  Split sum;
  std::size_t shapes = 0;
  for (auto _ : state) shapes = time_frame(window, false, sum);
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["build_us"] = sum.build / n * 1e6;
  state.counters["render_us"] = sum.render / n * 1e6;
  return {(sum.build + sum.render) / n, (empty.build + empty.render) / kEmptyFrames};
}

// The page benchmarks' counters: those of `measure_frames`, frame_ms, empty_frame_us and x_empty.
template <class Window>
void measure_page_frames(benchmark::State& state, Window& bare, Window& window) {
  const FrameFigures f = measure_frames(state, bare, window);
  state.counters["frame_ms"] = f.frame * 1e3;
  state.counters["empty_frame_us"] = f.empty_frame * 1e6;
  state.counters["x_empty"] = f.frame / f.empty_frame;
}

}  // namespace quill::bench
