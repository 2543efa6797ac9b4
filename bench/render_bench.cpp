// Rasterising one frame of about 400 shapes (the mix a page draws: rounded rectangles, discs,
// rules, labels, polylines and a dashed ring) at 1x and 2x, beside an empty frame of the same
// size measured in the same run. And the outlines a running dial strokes every frame (its
// progress arc, hatches, small pentagons), by Cairo's stroker and from their outline's coverage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include <cairo.h>

#include "gui/cairo_color.h"
#include "gui/coverage_stroke.h"
#include "gui/painter.h"
#include "gui/render.h"

namespace {

using namespace quill::gui;

// Records the test frame without rasterising anything: the painter p adds shapes to layers and
// drain() hands them back as one list, so a benchmark can paint the same list again and again.
// Apart from the dashed ring the calls add up to 326, and the "shapes" counter gives the real
// length of the list.
std::vector<ClippedShape> make_frame(const std::shared_ptr<Fonts>& fonts) {
  GraphicLayers layers;
  Painter p(layers, fonts, LayerId{}, Rect{{0, 0}, {360, 480}});
  const Color32 ink = Color32::from_rgb(230, 230, 240);
  const Color32 dim = Color32::from_rgba_unmultiplied(230, 230, 240, 140);
  p.rect_filled(Rect{{0, 0}, {360, 480}}, {}, Color32::from_rgb(24, 24, 32));
  for (int i = 0; i < 100; ++i) {
    // Ten columns by ten rows: i = 37 lands at x = 8 + 7 * 35 = 253, y = 40 + 3 * 40 = 160.
    float x = 8 + (i % 10) * 35.0f, y = 40 + (i / 10) * 40.0f;
    p.rect(Rect{{x, y}, {x + 30, y + 16}}, CornerRadius::same(6), Color32::from_rgb(50, 50, 70),
           Stroke(1, dim), StrokeKind::Inside);
  }
  for (int i = 0; i < 80; ++i) {
    float x = 12 + (i % 20) * 17.0f, y = 450 - (i / 20) * 14.0f;
    // Odd discs are filled and outlined, even ones have only the outline.
    p.circle(Pos2{x, y}, 5, i % 2 ? ink : Color32::kTransparent, Stroke(1.2f, dim));
  }
  for (int i = 0; i < 60; ++i) p.hline(10, 350, 30 + i * 7.0f, Stroke(1, dim));
  for (int i = 0; i < 60; ++i) {
    // The size cycles through 12.5, 13.5 and 14.5, so the labels need glyphs at three sizes.
    p.text(Pos2{20 + (i % 4) * 85.0f, 60 + (i / 4) * 26.0f}, kLeftTop, "Label " + std::to_string(i),
           FontId::proportional(12.5f + (i % 3)), ink);
  }
  const float pi = std::numbers::pi_v<float>;
  for (int k = 0; k < 4; ++k) {
    std::vector<Pos2> ring;
    for (int i = 0; i <= 160; ++i) {
      float a = -pi / 2 + 2 * pi * i / 160;
      // The wobble makes a whole seven waves per turn, so the points for i = 0 and i = 160
      // coincide and the open polyline still meets itself.
      float r = 92 + 6 * k + 1.1f * std::sin(7 * a + k);
      ring.push_back({180 + r * std::cos(a), 240 + r * std::sin(a)});
    }
    p.line(std::move(ring), Stroke(1.5f + k, ink));
  }
  std::vector<Pos2> dashed;
  for (int i = 0; i <= 160; ++i) {
    float a = -pi / 2 + 2 * pi * i / 160;
    dashed.push_back({180 + 108 * std::cos(a), 240 + 108 * std::sin(a)});
  }
  p.dashed_line(dashed, Stroke(1, dim), 6, 4);
  for (int i = 0; i < 20; ++i) {
    Pos2 c{30 + i * 16.0f, 420};
    p.polygon({c, c + Vec2{5, -12}, c + Vec2{0, -20}, c + Vec2{-5, -12}}, ink, Stroke(1.3f, dim));
  }
  p.text(Pos2{180, 240}, kCenterCenter, "25:00", FontId{64, FontFamily::proportional()}, ink);
  return layers.drain();
}

// A pixel buffer for a 360 x 480 point window, four bytes a pixel with no padding between rows. At
// 2x that is 720 x 960, a stride of 2880 and 2,764,800 bytes. Members are initialised in the order
// declared, so stride must stay after w, and pixels after both h and stride.
struct Target {
  int w, h, stride;
  std::vector<std::uint8_t> pixels;
  explicit Target(float ppp)
      : w(static_cast<int>(360 * ppp)),
        h(static_cast<int>(480 * ppp)),
        stride(w * 4),
        pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)) {}
};

// Mean time of 30 paints of an empty shape list, using the caller's renderer and target so that
// the figure can be compared with the full frame's.
double empty_frame_seconds(Renderer& r, Target& t, float ppp) {
  const std::vector<ClippedShape> none;
  constexpr int kRuns = 30;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) {
    r.paint(none, ppp, t.pixels.data(), t.w, t.h, t.stride, Color32::kBlack);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void BM_RenderFrame(benchmark::State& state) {
  const float ppp = static_cast<float>(state.range(0));
  auto fonts = std::make_shared<Fonts>();
  auto frame = make_frame(fonts);
  Renderer r;
  Target t(ppp);
  r.paint(frame, ppp, t.pixels.data(), t.w, t.h, t.stride, Color32::kBlack);  // warm glyph caches
  double baseline = empty_frame_seconds(r, t, ppp);
  // A clock of its own, because the counters need the time per frame as a number to set against
  // the baseline.
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    r.paint(frame, ppp, t.pixels.data(), t.w, t.h, t.stride, Color32::kBlack);
    benchmark::DoNotOptimize(t.pixels.data());
  }
  double per_frame =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["shapes"] = static_cast<double>(frame.size());
  state.counters["frame_ms"] = per_frame * 1e3;
  state.counters["empty_frame_us"] = baseline * 1e6;
  // With, say, 4 ms a frame and 200 us for an empty one this is 20.
  state.counters["x_empty"] = per_frame / baseline;
}
BENCHMARK(BM_RenderFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RenderEmptyFrame(benchmark::State& state) {
  const float ppp = static_cast<float>(state.range(0));
  Renderer r;
  Target t(ppp);
  const std::vector<ClippedShape> none;
  for (auto _ : state) {
    r.paint(none, ppp, t.pixels.data(), t.w, t.h, t.stride, Color32::kBlack);
    benchmark::DoNotOptimize(t.pixels.data());
  }
}
BENCHMARK(BM_RenderEmptyFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

struct Outline {
  std::vector<Pos2> points;
  bool closed;
  float width;
};

// 0: a 179-point progress arc of radius 108, 9 wide; 1: 70 short hatches 1 wide; 2: 20 small
// pentagons outlined 1.3 wide.
std::vector<Outline> dial_outlines(int kind) {
  const float pi = std::numbers::pi_v<float>;
  std::vector<Outline> out;
  if (kind == 0) {
    Outline arc{{}, false, 9};
    for (int i = 0; i < 179; ++i) {
      // The arc starts at the top and sweeps 1.7 * 180 = 306 degrees in 178 steps, clockwise as y
      // grows downwards.
      const float a = -pi / 2 + 1.7f * pi * i / 178;
      arc.points.push_back({180 + 108 * std::cos(a), 240 + 108 * std::sin(a)});
    }
    out.push_back(std::move(arc));
  } else if (kind == 1) {
    for (int i = 0; i < 70; ++i) {
      const float a = 2 * pi * i / 70;
      const Pos2 c{180 + 70 * std::cos(a), 240 + 70 * std::sin(a)};
      // Half a hatch: 4 long and turned 0.7 radians from the radius, so each hatch is 8 long.
      const Vec2 d{4 * std::cos(a + 0.7f), 4 * std::sin(a + 0.7f)};
      out.push_back({{c - d, c + d}, false, 1});
    }
  } else {
    for (int i = 0; i < 20; ++i) {
      const Pos2 c{30 + i * 16.0f, 420};
      out.push_back(
          {{c + Vec2{-6, -8}, c + Vec2{0, -16}, c + Vec2{7, -9}, c + Vec2{4, 2}, c + Vec2{-5, 1}},
           true,
           1.3f});
    }
  }
  return out;
}

// Args: outline kind, 0 for Cairo's stroke or 1 for the coverage stroke, pixels per point.
void BM_StrokeDialOutlines(benchmark::State& state) {
  const auto outlines = dial_outlines(static_cast<int>(state.range(0)));
  const bool coverage = state.range(1) != 0;
  const float ppp = static_cast<float>(state.range(2));
  Target t(ppp);
  // The surface draws straight into t.pixels without owning it, so t must outlive it.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(t.pixels.data(), CAIRO_FORMAT_ARGB32, t.w, t.h, t.stride);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  // Scales coordinates and line width alike: the arc's width of 9 covers 18 pixels at 2x.
  cairo_scale(cr, ppp, ppp);
  const Color32 color = Color32::from_rgb(200, 120, 80);
  const CanvasPixels pixels{t.pixels.data(), t.w, t.h, t.stride, cr};
  StrokeScratch scratch;
  const StrokeTarget target{pixels, ppp, {0, 0, t.w, t.h}, nullptr, {}, scratch};
  // Nothing clears the buffer between passes, so the time holds strokes only.
  for (auto _ : state) {
    for (const Outline& o : outlines) {
      // When the coverage stroke returns false the outline falls through to Cairo, so a run with
      // coverage on can include Cairo strokes.
      if (coverage && stroke_from_coverage(target, o.points, o.closed, o.width, color)) continue;
      cairo_new_path(cr);
      cairo_move_to(cr, o.points[0].x, o.points[0].y);
      for (std::size_t i = 1; i < o.points.size(); ++i) {
        cairo_line_to(cr, o.points[i].x, o.points[i].y);
      }
      // Closing joins the last point to the first with a round join, where an open path would end
      // in two butt caps.
      if (o.closed) cairo_close_path(cr);
      set_source(cr, color);
      cairo_set_line_width(cr, o.width);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      cairo_stroke(cr);
    }
    benchmark::DoNotOptimize(t.pixels.data());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
// Three kinds, two strokers and two scales make 12 runs, the lists standing in the order of
// range(0), range(1) and range(2).
BENCHMARK(BM_StrokeDialOutlines)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
