// Building one frame with the toolkit's context: an empty frame, and a widget-heavy one (labels,
// buttons, text fields, a scroll area of rows, hover and animation). Each figure is printed beside
// the empty frame measured in the same run, and beside the time the renderer takes to rasterise
// the same frame's shapes (1x), so the results read as ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "gui/render.h"
#include "gui/ui.h"
#include "gui/widgets/button.h"
#include "gui/widgets/scroll_area.h"
#include "gui/widgets/text_edit.h"

namespace {

using namespace quill::gui;
using Clock = std::chrono::steady_clock;

struct Scene {
  Context ctx;
  std::string name = "Ada Lovelace";
  std::string bio = "Writing my thesis, one round at a time.";
  bool on = false;
  double time = 0;
  int frame = 0;

  void empty(Ui&) {}

  void heavy(Ui& ui) {
    ui.heading("Settings");
    for (int i = 0; i < 12; ++i) {
      ui.horizontal([&](Ui& row) {
        row.label("Option " + std::to_string(i));
        row.add(Button("Change").min_size({60, 24})).on_hover_text("Change this option");
      });
    }
    ui.add(TextEdit::singleline(name).id_salt("name").hint_text("Name").char_limit(40));
    ui.add(TextEdit::multiline(bio).id_salt("bio").desired_rows(3).char_limit(280));
    float t = ui.ctx().animate_bool(Id::make("switch"), on);
    ui.painter().circle_filled({300, 20}, 6 + 4 * t, ui.visuals().selection.bg_fill);
    ScrollArea::vertical().id_salt("rows").max_height(180).show(ui, [](Ui& list) {
      for (int i = 0; i < 80; ++i) {
        list.horizontal([&](Ui& row) {
          row.label("Row " + std::to_string(i));
          row.add(Button("Open").small());
        });
      }
    });
  }

  // One frame with the pointer moving over the content, as while the user works.
  FrameOutput run(bool heavy_frame) {
    RawInput in;
    in.screen_rect = Rect::from_min_size({0, 0}, {360, 480});
    in.time = time;
    in.events.push_back(event::PointerMoved{{100.0f + static_cast<float>(frame % 50), 120}});
    time += 1.0 / 60.0;
    if (++frame % 30 == 0) on = !on;
    return ctx.run(std::move(in), [&](Context& c) {
      Ui ui = Ui::root(c);
      if (heavy_frame) {
        heavy(ui);
      } else {
        empty(ui);
      }
    });
  }
};

double seconds_per_frame(Scene& s, bool heavy, int runs) {
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(s.run(heavy));
  return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

void BM_BuildFrame(benchmark::State& state) {
  const bool heavy = state.range(0) != 0;
  Scene scene;
  for (int i = 0; i < 10; ++i) scene.run(heavy);  // warm the text layout cache
  double empty = seconds_per_frame(scene, false, 200);
  FrameOutput last;
  auto start = Clock::now();
  for (auto _ : state) {
    last = scene.run(heavy);
    benchmark::DoNotOptimize(last.shapes.data());
  }
  double per_frame =
      std::chrono::duration<double>(Clock::now() - start).count() /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));

  // The renderer's time for the same shapes, for scale.
  Renderer renderer;
  const int w = 360, h = 480, stride = w * 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * h);
  renderer.paint(last.shapes, 1, pixels.data(), w, h, stride, Color32::kBlack);
  constexpr int kRenders = 20;
  auto r0 = Clock::now();
  for (int i = 0; i < kRenders; ++i) {
    renderer.paint(last.shapes, 1, pixels.data(), w, h, stride, Color32::kBlack);
  }
  double render = std::chrono::duration<double>(Clock::now() - r0).count() / kRenders;

  state.counters["shapes"] = static_cast<double>(last.shapes.size());
  state.counters["frame_us"] = per_frame * 1e6;
  state.counters["empty_frame_us"] = empty * 1e6;
  state.counters["x_empty"] = per_frame / empty;
  state.counters["render_1x_us"] = render * 1e6;
  state.counters["x_render"] = per_frame / render;
}
BENCHMARK(BM_BuildFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
