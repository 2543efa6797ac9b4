#pragma once
// Times the two halves of a window frame apart: building its shapes and rasterising them. A
// Window offers build(bool bare) -> FrameOutput and render(shapes).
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

}  // namespace quill::bench
