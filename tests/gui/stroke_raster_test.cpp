/*
 * Tests the path from a polyline to painted pixels in stages, then as a whole. The first tests
 * check outline geometry by comparing enclosed areas with sums worked out by hand, and the next
 * check that a coverage mask adds up to that same area. The later ones paint shapes through
 * coverage onto one canvas and through Cairo onto another, and compare the two pixel by pixel with
 * a third canvas that holds Cairo's coverage in white. The same shapes are then painted again for
 * a few damaged tiles, where the pixels must equal the whole painting exactly. Inputs that must be
 * refused have their own tests, since a false result is what hands the shape to Cairo.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "gui/cairo_color.h"
#include "gui/coverage_blend.h"
#include "gui/coverage_raster.h"
#include "gui/coverage_stroke.h"
#include "gui/stroke_outline.h"

namespace quill::gui {
namespace {

constexpr double kPi = std::numbers::pi;

// Shoelace sum over the edges, with the modulo joining the last point to the first, so contours
// need not repeat their start. The sign tells the winding: (0,0), (10,0), (10,10), (0,10) gives
// +100 and the reverse order -100. An empty contour gives 0.
double signed_area(const Contour& c) {
  double a = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const RasterPoint p = c[i], q = c[(i + 1) % c.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// Samples n points with both ends included, which makes n - 1 equal steps. n must be at least 2,
// because 1 would divide zero by zero. With `from` above `to` the points run the other way round,
// which is how a hole is made from the same function.
std::vector<RasterPoint> arc(double cx, double cy, double r, double from, double to, int n) {
  std::vector<RasterPoint> pts;
  for (int i = 0; i < n; ++i) {
    const double t = from + (to - from) * i / (n - 1);
    pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  return pts;
}

TEST(StrokeOutline, AnOpenCornerIsTrimmedInsideAndRoundedOutside) {
  // An L stroked 2 wide: two 10 × 2 bars sharing a 1 × 1 square, a quarter disc round the
  // outer corner.
  const std::vector<RasterPoint> pts = {{0, 0}, {10, 0}, {10, 10}};
  const auto outline = stroke_outline(pts, false, 2);
  ASSERT_TRUE(outline);
  ASSERT_EQ(outline->size(), 1u);
  const Contour& c = outline->front();
  // The quarter disc is flattened to chords no further than 1/16 pixel inside it.
  const double area = std::abs(signed_area(c));
  // Two bars of 20 less the shared square make 39, and the quarter disc adds π/4, about 39.785 in
  // all. Chords lie inside their arc, so the area can only fall short, by at most the arc's length
  // π/2 times 1/16: the lower bound is about 39.687.
  EXPECT_LE(area, 39 + kPi / 4);
  EXPECT_GE(area, 39 + kPi / 4 - kPi / 2 / 16);
  int inner = 0, on_arc = 0;
  for (RasterPoint p : c) {
    // Half the width is 1, so the inner sides of the two bars run along y = 1 and x = 9 and meet
    // at (9, 1). Finding that point exactly once shows that the inside is cut to the crossing and
    // has no loop there.
    inner += p.x == 9 && p.y == 1;
    const double r = std::hypot(p.x - 10, p.y);
    if (p.x >= 10 && p.y <= 0) {
      EXPECT_NEAR(r, 1, 1e-9) << p.x << ", " << p.y;
      ++on_arc;
    }
  }
  EXPECT_EQ(inner, 1);
  // A chord 1/16 inside a circle of radius 1 spans at most 2·acos(15/16), about 0.71 radians. The
  // quarter turn of 1.57 therefore takes three chords, which have four end points.
  EXPECT_GE(on_arc, 4);
  // The contour starts at a corner of the first point's square end, at (0, 1) or (0, -1). Which
  // side comes first is left open.
  EXPECT_EQ(c.front().x, 0);
  EXPECT_EQ(std::abs(c.front().y), 1);
}

TEST(StrokeOutline, ClosedLinesGiveTwoRingsAndTouchingEndsMeetSquare) {
  const std::vector<RasterPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<RasterPoint> open_ring = square;
  // The same square as an open line whose last point equals its first: the ends touch but there is
  // no join between them.
  open_ring.push_back(square.front());
  struct Case {
    const char* name;
    std::vector<RasterPoint> pts;
    bool closed;
    // Area inside the outer ring, hole included: the 10 × 10 square grown by 1 on every side is 12
    // × 12 = 144, less what the corners lack. The inner ring is 8 × 8 = 64 in both cases, as its
    // corners are sharp.
    double outer_area;
    int round_corners;
  };
  const Case cases[] = {
      // Four round corners, each missing 1 - π/4 of its 1 × 1 square.
      {"closed", square, true, 144 - 4 * (1 - kPi / 4), 4},
      // The same, but the two square ends leave the first corner's square out entirely.
      {"open, back at its start", open_ring, false, 144 - 1 - 3 * (1 - kPi / 4), 3},
  };
  for (const Case& k : cases) {
    const auto outline = stroke_outline(k.pts, k.closed, 2);
    ASSERT_TRUE(outline) << k.name;
    ASSERT_EQ(outline->size(), 2u) << k.name;
    const double a = signed_area((*outline)[0]), b = signed_area((*outline)[1]);
    // Either ring may come first, so the larger area is taken as the outer one.
    const double outer = std::max(std::abs(a), std::abs(b));
    EXPECT_LE(outer, k.outer_area + 1e-9) << k.name;
    // The chords of one rounded corner may lose up to π/2/16, so the allowance grows with the
    // number of such corners.
    EXPECT_GE(outer, k.outer_area - k.round_corners * kPi / 2 / 16) << k.name;
    EXPECT_NEAR(std::min(std::abs(a), std::abs(b)), 64, 1e-9) << k.name;
    // Opposite signs are needed for the hole to be subtracted when the signed areas of the two
    // rings are added up.
    EXPECT_LT(a * b, 0) << k.name << ": the rings wind opposite ways";
  }
}

// The general function and the one for a single segment must agree in point order and in exact
// coordinates, hence EXPECT_EQ on doubles. A tolerance would let the two drift apart and give
// slightly different pixels for the same line.
TEST(StrokeOutline, ALoneSegmentsOutlineIsTheSameContourEitherWay) {
  const RasterPoint cases[][2] = {{{3.2, 4.1}, {11.7, -2.3}}, {{0, 0}, {0, 9}}, {{5, 5}, {-4, 5}}};
  for (const auto& k : cases) {
    const auto general = stroke_outline(k, false, 1.5);
    Contour quad;
    ASSERT_TRUE(general);
    ASSERT_TRUE(segment_outline(k[0], k[1], 1.5, quad));
    ASSERT_EQ(general->size(), 1u);
    ASSERT_EQ((*general)[0].size(), quad.size());
    for (std::size_t i = 0; i < quad.size(); ++i) {
      EXPECT_EQ((*general)[0][i].x, quad[i].x);
      EXPECT_EQ((*general)[0][i].y, quad[i].y);
    }
  }
  Contour quad;
  EXPECT_FALSE(segment_outline({2, 2}, {2, 2}, 1, quad)) << "one point";
  EXPECT_FALSE(segment_outline({2, 2}, {INFINITY, 2}, 1, quad));
  EXPECT_FALSE(segment_outline({2, 2}, {3, 2}, 0, quad));
}

TEST(StrokeOutline, RefusesWhatCouldOverlapOrIsNotAPolyline) {
  struct Case {
    const char* name;
    std::vector<RasterPoint> pts;
    bool closed;
    double width;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"turn sharper than the limit", {{0, 0}, {20, 0}, {0, 1}}, false, 2},
      {"segment shorter than its joins take", {{0, 0}, {20, 0}, {20, 1}, {0, 1.5}}, false, 4},
      {"a single point, repeated", {{3, 3}, {3, 3}, {3, 3}}, false, 2},
      {"closed with two points", {{0, 0}, {10, 0}}, true, 2},
      {"not a number", {{0, 0}, {nan, 4}, {10, 0}}, false, 2},
      {"infinite", {{0, 0}, {INFINITY, 4}}, false, 2},
      {"no width", {{0, 0}, {10, 0}}, false, 0},
      {"more points than the limit",
       [] {
         std::vector<RasterPoint> p;
         // The bound is inclusive, so this makes one point more than the limit. The points lie 2
         // apart on a straight line stroked 1 wide, which leaves the count as the reason to
         // refuse.
         for (std::size_t i = 0; i <= kMaxStrokePoints; ++i) p.push_back({i * 2.0, 0});
         return p;
       }(),
       false, 1},
      {"an arc whose ends overlap", arc(100, 100, 50, 0, 2 * kPi + 0.1, 120), false, 9},
      {"an arc that turns off over its own start",
       [] {
         // The last join sits 2 px short of the start; the turn's round side faces it.
         std::vector<RasterPoint> p = arc(100, 100, 50, 0, 2 * kPi - 0.04, 60);
         p.push_back({p.back().x + 30, p.back().y - 10});
         return p;
       }(),
       false, 9},
      {"a spiral",
       [] {
         std::vector<RasterPoint> p;
         // t reaches 19.9, a little over three full turns, so neighbouring turns about 5 pixels
         // apart lie side by side under a stroke 9 wide.
         for (int i = 0; i < 200; ++i) {
           const double t = i * 0.1;
           // Turns 2π × 0.8 pixels apart, closer than the width.
           p.push_back({100 + (20 + 0.8 * t) * std::cos(t), 100 + (20 + 0.8 * t) * std::sin(t)});
         }
         return p;
       }(),
       false, 9},
      {"a figure eight",
       [] {
         std::vector<RasterPoint> p;
         for (int i = 0; i < 100; ++i) {
           // i = 0 and i = 50 both land on (100, 100), where the curve crosses itself. The first
           // point is not repeated at the end because the case is closed.
           const double t = 2 * kPi * i / 100;
           p.push_back({100 + 40 * std::sin(t), 100 + 20 * std::sin(2 * t)});
         }
         return p;
       }(),
       true, 2},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(stroke_outline(k.pts, k.closed, k.width)) << k.name;
  }
  // Ends that come close without overlapping, as a dial's progress line's do at a round's
  // start, are taken: the outline is one contour enclosing exactly the stroke's area.
  for (const double gap : {0.3, 0.1, 0.02}) {
    // At radius 50 a gap of 0.02 radians leaves 1 pixel between the ends on the centre line, and
    // 0.91 at the inner edge of radius 45.5.
    const auto outline = stroke_outline(arc(100, 100, 50, 0, 2 * kPi - gap, 120), false, 9);
    ASSERT_TRUE(outline) << gap;
    ASSERT_EQ(outline->size(), 1u);
    // A band's area is its width times the length of its centre line, here 9 · 50 · (2π - gap), or
    // about 2692 for a gap of 0.3. One percent either way leaves room for the arc being made of
    // straight pieces.
    EXPECT_GT(std::abs(signed_area((*outline)[0])), 9 * 50 * (2 * kPi - gap) * 0.99) << gap;
    EXPECT_LT(std::abs(signed_area((*outline)[0])), 9 * 50 * (2 * kPi - gap) * 1.01) << gap;
  }
}

CoverageMask coverage(const std::vector<Contour>& contours,
                      PixelRect window = {-1000, -1000, 1000, 1000}) {
  // The default window is far larger than the shapes given to this helper, so it cuts nothing off.
  // EXPECT_TRUE cannot stop the caller: after a failure the test goes on with whatever the mask
  // holds.
  CoverageMask m;
  EXPECT_TRUE(rasterise_coverage(contours, window, m));
  return m;
}

TEST(CoverageRaster, AlignedSquareIsFullInsideAndEmptyOutside) {
  const std::vector<Contour> square = {{{2, 3}, {7, 3}, {7, 9}, {2, 9}}};
  const CoverageMask m = coverage(square);
  // The upper bounds are exclusive, and the mask reaches one column past the square's right side
  // at x = 7. Column 7 is therefore part of the mask and must read 0, which the loop below checks.
  EXPECT_EQ(m.place, (PixelRect{2, 3, 8, 9}));
  for (int y = m.place.y0; y < m.place.y1; ++y) {
    for (int x = m.place.x0; x < m.place.x1; ++x) {
      EXPECT_EQ(m.at(x, y), x < 7 ? 255 : 0) << x << ", " << y;
    }
  }
  // Half a pixel over: the edge column is half covered, whichever way the contour winds.
  for (const Contour& c :
       {Contour{{2.5, 3}, {7, 3}, {7, 9}, {2.5, 9}}, Contour{{2.5, 3}, {2.5, 9}, {7, 9}, {7, 3}}}) {
    const CoverageMask h = coverage({c});
    for (int y = 3; y < 9; ++y) {
      // Half of 255 is 127.5, so both 127 and 128 are accepted.
      EXPECT_NEAR(h.at(2, y), 127.5, 0.5);
      EXPECT_EQ(h.at(3, y), 255);
    }
  }
}

TEST(CoverageRaster, TotalCoverageIsTheAreaAndNoPixelDependsOnTheWindow) {
  const std::vector<Contour> shapes[] = {
      {{{1.3, 2.7}, {40.9, 9.2}, {12.4, 31.6}}},
      // A ring: outer and inner contours winding opposite ways.
      {arc(30, 30, 20.3, 0, 2 * kPi, 60), arc(30, 30, 11.7, 2 * kPi, 0, 60)},
  };
  for (const auto& contours : shapes) {
    double area = 0;
    // Signed areas are added, so the ring's inner contour takes its hole away from the outer disc.
    for (const Contour& c : contours) area += signed_area(c);
    const CoverageMask m = coverage(contours);
    double sum = 0;
    int partial = 0;
    for (int y = m.place.y0; y < m.place.y1; ++y) {
      for (int x = m.place.x0; x < m.place.x1; ++x) {
        sum += m.at(x, y) / 255.0;
        // Counts the pixels that were rounded. Those at 0 or 255 add no rounding error for this
        // comparison, so the tolerance depends on this count alone.
        partial += m.at(x, y) != 0 && m.at(x, y) != 255;
      }
    }
    // Each partly covered pixel rounds its area by at most half a level.
    EXPECT_NEAR(sum, std::abs(area), 0.5 / 255 * partial + 1e-3);
    // A window, or rasterising only some rows, changes which pixels are found, not their values.
    const PixelRect window{m.place.x0 + 7, m.place.y0 + 5, m.place.x1 - 3, m.place.y1 - 9};
    // Three rows in the middle of the mask, wider than either shape. Below, `r` is compared in
    // these rows only, as nothing is asked of the others.
    const std::vector<PixelRect> rows = {{0, m.place.y0 + 20, 1000, m.place.y0 + 23}};
    CoverageMask w, r;
    ASSERT_TRUE(rasterise_coverage(contours, window, w));
    ASSERT_TRUE(rasterise_coverage(contours, m.place, r, &rows));
    // The window lies inside the full mask's bounds on all four sides, so the mask must be exactly
    // the window.
    EXPECT_EQ(w.place, window);
    for (int y = window.y0; y < window.y1; ++y) {
      for (int x = window.x0; x < window.x1; ++x) ASSERT_EQ(w.at(x, y), m.at(x, y));
    }
    for (int y = rows[0].y0; y < rows[0].y1; ++y) {
      for (int x = m.place.x0; x < m.place.x1; ++x) ASSERT_EQ(r.at(x, y), m.at(x, y));
    }
  }
}

TEST(CoverageRaster, RefusesBoundsBeyondTheLimits) {
  CoverageMask m;
  // The limits apply to the bounds of the contours and not to the part inside the 10 × 10 window.
  // A width of 5000 is refused even at a height of 2, while 2000 passes with height 2 and is
  // refused with height 2000, so the two sides count together.
  EXPECT_FALSE(rasterise_coverage({{{{0, 0}, {5000, 0}, {5000, 2}}}}, {0, 0, 10, 10}, m));
  EXPECT_FALSE(rasterise_coverage({{{{0, 0}, {2000, 0}, {2000, 2000}}}}, {0, 0, 10, 10}, m));
  EXPECT_TRUE(rasterise_coverage({{{{0, 0}, {2000, 0}, {2000, 2}}}}, {0, 0, 10, 10}, m));
}

// The renderer's outlines beside Cairo's own stroke of the same polyline.
struct StrokeCase {
  const char* name;
  std::vector<Pos2> points;
  bool closed;
  float width;
  Color32 fill = Color32::kTransparent;
  // Left to Cairo: the pixels are Cairo's own.
  bool falls_back = false;
};

std::vector<Pos2> points_of(const std::vector<RasterPoint>& pts) {
  std::vector<Pos2> out;
  for (RasterPoint p : pts) out.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  return out;
}

std::vector<StrokeCase> stroke_cases() {
  std::vector<StrokeCase> cases;
  cases.push_back({"dial arc", points_of(arc(120, 120, 108, -kPi / 2, 1.2 * kPi, 179)), false, 9});
  // arc() includes its end point, so the sweep stops one step early, at 178/179 of the turn. The
  // 179 points are then 2π/179 apart and the closing line is the last equal step. A full 2π would
  // put the last point on top of the first.
  cases.push_back(
      {"full circle", points_of(arc(120, 120, 108, 0, 2 * kPi * 178 / 179, 179)), true, 9});
  std::vector<Pos2> wobbly;
  for (int i = 0; i < 121; ++i) {
    const double t = 2 * kPi * i / 121;
    const double r = 80 + 3 * std::sin(7 * t) + 1.5 * std::cos(13 * t);
    wobbly.push_back(
        {static_cast<float>(120 + r * std::cos(t)), static_cast<float>(120 + r * std::sin(t))});
  }
  cases.push_back({"wobbly ring", wobbly, true, 1.8f});
  std::vector<Pos2> open_wobbly = wobbly;
  // Repeating the first point turns the ring into an open line with touching ends, the same
  // arrangement as the open square in the outline test.
  open_wobbly.push_back(wobbly.front());
  cases.push_back({"wobbly ring, open and back at its start", open_wobbly, false, 1.8f});
  for (double angle : {0.0, 0.3, kPi / 4, 1.2, kPi / 2, 2.5}) {
    const Pos2 c{60.3f, 70.6f};
    // Half of the segment: `c - d` to `c + d` is 12 points long and centred on `c`, whatever the
    // angle.
    const Vec2 d{static_cast<float>(6 * std::cos(angle)), static_cast<float>(6 * std::sin(angle))};
    cases.push_back({"hatch", {c - d, c + d}, false, 1});
  }
  // The one case with a fill, so its stroke is blended over two different backgrounds, the fill
  // inside and the clear colour outside.
  cases.push_back(
      {"petal",
       {{190.1f, 102.6f}, {204.0f, 101.1f}, {221.5f, 101.5f}, {204.1f, 109.5f}, {192.1f, 112.5f}},
       true,
       1.3f,
       Color32::from_rgb(250, 210, 220)});
  cases.push_back({"sharp turn", {{20, 20}, {120, 30}, {20, 32}}, false, 3, {}, true});
  // Ends 6 pixels apart, closer than the width, but not overlapping: taken.
  cases.push_back(
      {"ends nearly meet", points_of(arc(120, 120, 60, 0, 2 * kPi - 0.1, 100)), false, 9});
  cases.push_back(
      {"ends overlap", points_of(arc(120, 120, 60, 0, 2 * kPi + 0.1, 100)), false, 9, {}, true});
  return cases;
}

struct RasterCanvas {
  // Cairo draws straight into `bytes`, so the vector must keep its storage for as long as the
  // surface exists. The order of the members matters too: `bytes` is sized from `stride`, which
  // has to be initialised before it.
  int w, h, stride;
  std::vector<std::uint8_t> bytes;
  cairo_surface_t* surface;
  cairo_t* cr;
  RasterCanvas(int w_, int h_, float ppp, Color32 clear)
      : w(w_), h(h_), stride(w_ * 4), bytes(std::size_t(stride) * h_) {
    surface = cairo_image_surface_create_for_data(bytes.data(), CAIRO_FORMAT_ARGB32, w, h, stride);
    cr = cairo_create(surface);
    // SOURCE replaces the pixels, alpha included, so a translucent or empty clear colour is stored
    // as it is. OVER is then set for the shapes, which must blend.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_source(cr, clear);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    // From here on shapes are given in points and Cairo scales them to pixels. Clips are in pixels
    // and have to step around this scale.
    cairo_scale(cr, ppp, ppp);
  }
  ~RasterCanvas() {
    // The context goes first, then the surface it draws on. `bytes` is freed after this body has
    // run, so Cairo never holds a pointer to released memory.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Copies the pixel out as one native 32-bit word, the way Cairo stores ARGB32: alpha is in the
  // top 8 bits on any byte order, and the colours are premultiplied.
  std::uint32_t at(int x, int y) const {
    std::uint32_t p;
    std::memcpy(&p, &bytes[std::size_t(y) * stride + std::size_t(x) * 4], 4);
    return p;
  }
  // Leaves the case's outline as the current path, in points, for the caller to fill or stroke.
  // The case needs at least one point.
  void path(const StrokeCase& k) const {
    cairo_new_path(cr);
    cairo_move_to(cr, k.points[0].x, k.points[0].y);
    for (std::size_t i = 1; i < k.points.size(); ++i) {
      cairo_line_to(cr, k.points[i].x, k.points[i].y);
    }
    if (k.closed) cairo_close_path(cr);
  }
  // The path's fill, if any, and then its stroke by Cairo, under the clip.
  void cairo_paint_case(const StrokeCase& k, const PixelRect& clip, Color32 color, bool stroke) {
    // The clip is in whole pixels, so its rectangle is added with the scale switched off.
    // Restoring brings the scale back but keeps the rectangle, because Cairo's path is not part of
    // the saved state. The clip is set after the restore and so outlasts this call; a second call
    // on the same canvas could only narrow it.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
    cairo_restore(cr);
    cairo_clip(cr);
    path(k);
    if (k.fill.a > 0) {
      set_source(cr, k.fill);
      // Keeps the path so that the stroke below can use it again.
      cairo_fill_preserve(cr);
    }
    if (stroke) {
      set_source(cr, color);
      cairo_set_line_width(cr, k.width);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      cairo_stroke(cr);
    }
    // Without a stroke the path would still be there and would join the next shape drawn.
    cairo_new_path(cr);
    // Cairo must finish its pending drawing before the bytes are read or written directly.
    cairo_surface_flush(surface);
  }
};

// Cairo's scan converter finds where an edge crosses a pixel to a fifteenth of a row, and its
// stroker's outline is not the exact one; the exact coverage of the exact outline differs from
// its stroke by up to this many levels along shallow edges.
constexpr int kMaxLevels = 16;

// Where ours and Cairo's pictures differ: only within a pixel of an edge of `cover` (Cairo's
// coverage of the shape, in white), and by at most kMaxLevels.
void expect_like_cairo(const RasterCanvas& ours, const RasterCanvas& theirs,
                       const RasterCanvas& cover, const std::string& what) {
  const int w = ours.w, h = ours.h;
  // `cover` is painted in opaque white over nothing, so the alpha of its pixel is the coverage, 0
  // to 255.
  auto coverage_at = [&](int x, int y) { return cover.at(x, y) >> 24; };
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = ours.at(x, y), b = theirs.at(x, y);
      if (a == b) continue;
      // Within a pixel of an edge: Cairo's coverage is not the same all around.
      std::uint32_t lo = 255, hi = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // Neighbours beyond the border are replaced by the nearest pixel inside, so a shape cut
          // off by the canvas does not count as an edge there.
          const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
          lo = std::min(lo, coverage_at(nx, ny));
          hi = std::max(hi, coverage_at(nx, ny));
        }
      }
      // Equal bounds mean that all nine pixels have the same coverage, fully inside, fully outside
      // or otherwise flat. A difference there cannot come from how an edge is rounded.
      ASSERT_NE(lo, hi) << what << ": differs away from the edge at " << x << ", " << y;
      for (int shift = 0; shift < 32; shift += 8) {
        // The channels are compared as signed ints, since subtracting the unsigned values would
        // wrap when the second is larger. Keeping the worst one gives a single failure with the
        // largest difference.
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
      }
    }
  }
  EXPECT_LE(worst, kMaxLevels) << what;
}

// A few tiles of a damaged region.
const std::vector<PixelRect> kDamage = {{32, 96, 96, 128}, {160, 0, 224, 64}, {0, 200, 600, 232}};
// The smallest rectangle around all the tiles. The last tile is 600 wide and runs past the canvas
// at each scale used here, whose widths are 250, 375 and 500 pixels.
const PixelRect kDamageBounds = {0, 0, 600, 232};

void expect_same_in(const RasterCanvas& damaged, const RasterCanvas& whole,
                    const std::vector<PixelRect>& region, const std::string& what) {
  // Compares inside the tiles only, cut at the right and bottom of the canvas. The tiles start at
  // or above 0, so the other two sides need no cut.
  for (const PixelRect& r : region) {
    for (int y = r.y0; y < std::min(r.y1, whole.h); ++y) {
      for (int x = r.x0; x < std::min(r.x1, whole.w); ++x) {
        ASSERT_EQ(damaged.at(x, y), whole.at(x, y)) << what << " at " << x << ", " << y;
      }
    }
  }
}

// One shape drawn at each scale in each colour, on a canvas of 250 x 240 points whose clip cuts
// through the shapes on whole pixels.
struct Trial {
  std::string what;
  float ppp;
  int w, h;
  PixelRect clip;
  Color32 color;
};
template <class Body>
void for_each_trial(const char* name, std::span<const Color32> colors, Body&& body) {
  for (float ppp : {1.0f, 1.5f, 2.0f}) {
    for (Color32 color : colors) {
      // At 1.5 the canvas is 375 × 360 pixels and the clip ends at column 300. The last fifth of
      // the width must stay unpainted, which the comparison with Cairo checks as well.
      const int w = static_cast<int>(250 * ppp), h = static_cast<int>(240 * ppp);
      body(Trial{
          std::string(name) + " at " + std::to_string(ppp) + "x, alpha " + std::to_string(color.a),
          ppp, w, h, PixelRect{0, 0, static_cast<int>(std::round(200 * ppp)), h}, color});
    }
  }
}

TEST(StrokeFromCoverage, LooksLikeCairosStrokeAndPaintsADamagedRegionAlike) {
  // One scratch serves all trials, so a mask or buffer left over from an earlier shape, scale or
  // colour would show up as a difference in a later one.
  StrokeScratch scratch;
  const Color32 clear = Color32::from_rgb(245, 240, 230);
  const Color32 colors[] = {Color32::from_rgb(40, 90, 160),
                            Color32::from_rgba_premultiplied(90, 20, 10, 140)};
  for (const StrokeCase& k : stroke_cases()) {
    for_each_trial(k.name, colors, [&](const Trial& t) {
      const auto& [what, ppp, w, h, clip, color] = t;
      RasterCanvas ours(w, h, ppp, clear), theirs(w, h, ppp, clear), cover(w, h, ppp, {});
      // Cairo paints just the fill here and sets the clip; the stroke is then added from coverage.
      // `theirs` gets both from Cairo, so the stroke is the only thing that can differ.
      ours.cairo_paint_case(k, clip, color, false);
      const CanvasPixels pixels{ours.bytes.data(), w, h, ours.stride, ours.cr};
      const bool painted = stroke_from_coverage({pixels, ppp, clip, nullptr, {}, scratch}, k.points,
                                                k.closed, k.width, color);
      EXPECT_EQ(painted, !k.falls_back) << what;
      // A refused case has no picture to compare. This leaves the current trial and the others
      // still run.
      if (!painted) return;
      theirs.cairo_paint_case(k, clip, color, true);
      StrokeCase outline_only = k;
      // With the petal's fill left in, the coverage would be full on both sides of the stroke's
      // inner edge, and a permitted difference there would be reported as being away from an edge.
      outline_only.fill = Color32::kTransparent;
      cover.cairo_paint_case(outline_only, clip, Color32::kWhite, true);
      expect_like_cairo(ours, theirs, cover, what);

      // Painting a few tiles of a damaged region gets them exactly as above.
      RasterCanvas damaged(w, h, ppp, clear);
      damaged.cairo_paint_case(k, clip, color, false);
      const CanvasPixels damaged_pixels{damaged.bytes.data(), w, h, damaged.stride, damaged.cr};
      ASSERT_TRUE(
          stroke_from_coverage({damaged_pixels, ppp, clip, &kDamage, kDamageBounds, scratch},
                               k.points, k.closed, k.width, color));
      // Compared with our own whole painting and not with Cairo's, so no tolerance applies: a
      // repainted tile must fit its surroundings without a seam.
      expect_same_in(damaged, ours, kDamage, what);
    });
  }
}

TEST(FillFromCoverage, LooksLikeCairosFillAndPaintsADamagedRegionAlike) {
  StrokeScratch scratch;
  const Color32 clear = Color32::from_rgb(245, 240, 230);
  const Color32 colors[] = {Color32::from_rgb(250, 210, 220),
                            Color32::from_rgba_premultiplied(20, 60, 10, 120)};
  std::vector<Pos2> hexagon;
  for (int i = 0; i < 6; ++i) {
    const double t = 0.2 + i * kPi / 3;
    hexagon.push_back({static_cast<float>(150.3 + 50 * std::cos(t)),
                       static_cast<float>(120.6 + 50 * std::sin(t))});
  }
  struct FillCase {
    const char* name;
    std::vector<Pos2> points;
  };
  const std::vector<FillCase> cases = {
      {"triangle", {{20.2f, 30.7f}, {90.5f, 44.1f}, {41.3f, 118.9f}}},
      {"petal",
       {{190.1f, 102.6f}, {204.0f, 101.1f}, {221.5f, 101.5f}, {204.1f, 109.5f}, {192.1f, 112.5f}}},
      {"hexagon", hexagon},
      {"three points in a row",
       {{100, 20}, {140, 20}, {180, 20}, {200, 60}, {160, 100}, {110, 90}}},
      {"sliver", {{10.3f, 225.2f}, {230.7f, 228.9f}, {10.1f, 226.0f}}},
  };
  for (const FillCase& k : cases) {
    for_each_trial(k.name, colors, [&](const Trial& t) {
      const auto& [what, ppp, w, h, clip, color] = t;
      RasterCanvas ours(w, h, ppp, clear), theirs(w, h, ppp, clear), cover(w, h, ppp, {});
      const CanvasPixels pixels{ours.bytes.data(), w, h, ours.stride, ours.cr};
      ASSERT_TRUE(fill_from_coverage({pixels, ppp, clip, nullptr, {}, scratch}, k.points, color))
          << what;
      // Borrows the stroke helper for a fill: closed, with a width of 0 that is not used because
      // `stroke` is false below. The colour painted is the case's `fill`, which is why it is
      // changed to white for the coverage canvas.
      StrokeCase filled{k.name, k.points, true, 0, color};
      theirs.cairo_paint_case(filled, clip, color, false);
      filled.fill = Color32::kWhite;
      cover.cairo_paint_case(filled, clip, Color32::kWhite, false);
      expect_like_cairo(ours, theirs, cover, what);

      RasterCanvas damaged(w, h, ppp, clear);
      const CanvasPixels damaged_pixels{damaged.bytes.data(), w, h, damaged.stride, damaged.cr};
      ASSERT_TRUE(fill_from_coverage({damaged_pixels, ppp, clip, &kDamage, kDamageBounds, scratch},
                                     k.points, color));
      expect_same_in(damaged, ours, kDamage, what);
    });
  }
}

TEST(FillFromCoverage, DiscsLookLikeCairosAndPaintADamagedRegionAlike) {
  StrokeScratch scratch;
  const Color32 clear = Color32::from_rgb(245, 240, 230);
  const Color32 colors[] = {Color32::from_rgb(250, 210, 220),
                            Color32::from_rgba_premultiplied(20, 60, 10, 120)};
  struct Disc {
    Pos2 center;
    float radius;
  };
  // A knob, a flower's heart, one cut by the clip, a big one and one smaller than a pixel.
  const Disc discs[] = {{{60.3f, 70.6f}, 6.5f},
                        {{90.5f, 40.2f}, 4.8f},
                        {{198.7f, 120.4f}, 20},
                        {{110, 150}, 60},
                        {{20.5f, 220.5f}, 0.4f}};
  for (const Disc& d : discs) {
    for_each_trial("disc", colors, [&](const Trial& t) {
      const auto& [what, ppp, w, h, clip, color] = t;
      // All discs go by the same name, so the radius is added to tell failures apart.
      const std::string which = what + " of radius " + std::to_string(d.radius);
      RasterCanvas ours(w, h, ppp, clear), theirs(w, h, ppp, clear), cover(w, h, ppp, {});
      const CanvasPixels pixels{ours.bytes.data(), w, h, ours.stride, ours.cr};
      ASSERT_TRUE(fill_disc_from_coverage({pixels, ppp, clip, nullptr, {}, scratch}, d.center,
                                          d.radius, color));
      // Paints the same disc twice with Cairo, in the trial's colour for the picture and in white
      // for its coverage. As in cairo_paint_case, the clip is added in pixels with the scale
      // switched off, while centre and radius are in points.
      for (auto [canvas, c] : {std::pair{&theirs, color}, std::pair{&cover, Color32::kWhite}}) {
        cairo_t* cr = canvas->cr;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
        cairo_restore(cr);
        cairo_clip(cr);
        cairo_arc(cr, d.center.x, d.center.y, d.radius, 0, 2 * kPi);
        set_source(cr, c);
        cairo_fill(cr);
        cairo_reset_clip(cr);
        cairo_surface_flush(canvas->surface);
      }
      expect_like_cairo(ours, theirs, cover, which);

      RasterCanvas damaged(w, h, ppp, clear);
      const CanvasPixels damaged_pixels{damaged.bytes.data(), w, h, damaged.stride, damaged.cr};
      ASSERT_TRUE(
          fill_disc_from_coverage({damaged_pixels, ppp, clip, &kDamage, kDamageBounds, scratch},
                                  d.center, d.radius, color));
      expect_same_in(damaged, ours, kDamage, which);
    });
  }
}

// A kept mask's row is blended four pixels at a time; each pixel must come out as blending it
// alone does, for every coverage and background, opaque colours and translucent ones.
TEST(CoverageBlend, AMaskRowBlendsAsEachPixelAlone) {
  // A fixed seed repeats the same rows on every run, so a failure can be reproduced from the
  // colour and trial number in its message.
  std::mt19937 random(7);
  auto byte = [&random] { return static_cast<std::uint8_t>(random() & 0xff); };
  // 67 is sixteen groups of four and three left over, so the pixels after the last full group are
  // tested too.
  const int w = 67;
  // Premultiplied colours with the alpha on top, two opaque, two translucent and one empty.
  // 0x8c5a140a, for example, is alpha 140 with 90, 20 and 10, the translucent stroke colour used
  // above.
  for (std::uint32_t pixel : {0xff2a5aa0u, 0xffffffffu, 0x8c5a140au, 0x40101010u, 0x00000000u}) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<std::uint32_t> row(w), alone(w);
      std::vector<std::uint8_t> cover(w);
      for (int x = 0; x < w; ++x) {
        const std::uint8_t a = byte();
        // Premultiplied backgrounds: no channel above the alpha.
        row[x] = (std::uint32_t{a} << 24) | (std::uint32_t{byte() % (a + 1u)} << 16) |
                 (std::uint32_t{byte() % (a + 1u)} << 8) | (byte() % (a + 1u));
        // Runs of full, empty and partial coverage, as masks have.
        cover[x] = trial % 3 == 0   ? 255
                   : trial % 3 == 1 ? static_cast<std::uint8_t>(1 + byte() % 254)
                                    : byte();
      }
      // Copied before any blending, so both ways start from the same background.
      alone = row;
      const CanvasPixels whole{reinterpret_cast<std::uint8_t*>(row.data()), w, 1, w * 4};
      const CanvasPixels single{reinterpret_cast<std::uint8_t*>(alone.data()), w, 1, w * 4};
      const std::vector<std::pair<int, int>> runs = {{0, w}};
      blend_row(whole, 0, cover.data(), 0, runs, 0, w, pixel);
      for (int x = 0; x < w; ++x) {
        // Empty coverage must leave the background as it is, so no span is made for it. The row
        // blended in one go has to leave these pixels alone by itself.
        if (cover[x] == 0) continue;
        const CoverageSpan one{x, x + 1, cover[x]};
        blend_spans(single, 0, std::span(&one, 1), 0, w, pixel);
      }
      ASSERT_EQ(row, alone) << std::hex << pixel << " trial " << std::dec << trial;
    }
  }
}

TEST(FillFromCoverage, LeavesToCairoWhatItCannotFill) {
  RasterCanvas canvas(40, 40, 1, Color32::kWhite);
  const CanvasPixels pixels{canvas.bytes.data(), 40, 40, canvas.stride, canvas.cr};
  StrokeScratch scratch;
  const StrokeTarget target{pixels, 1, {0, 0, 40, 40}, nullptr, {}, scratch};
  const float nan = std::nanf("");
  std::vector<Pos2> star;
  // Each step goes 144 degrees on, joining every second corner of a pentagon. The edges cross and
  // the middle is wound twice.
  for (int i = 0; i < 5; ++i) {
    const double t = -kPi / 2 + i * 4 * kPi / 5;
    star.push_back(
        {static_cast<float>(20 + 15 * std::cos(t)), static_cast<float>(20 + 15 * std::sin(t))});
  }
  // Besides the star, the list holds an outline that turns inward at (15, 10), a line run back and
  // forth, three points in a row, too few points, coordinates that are not finite, one point over
  // the limit and a shape 5000 pixels across.
  const std::vector<std::vector<Pos2>> refused = {
      // Where a part is wound twice the summed areas are not the coverage: Cairo fills these.
      star,
      {{3, 3}, {30, 3}, {30, 30}, {15, 10}, {3, 30}},
      {{3, 3}, {30, 3}, {3, 3}, {30, 3}},
      {{3, 3}, {20, 3}, {35, 3}},
      {{1, 1}, {30, 2}},
      {{1, 1}, {30, 2}, {nan, 20}},
      {{1, 1}, {30, 2}, {std::numeric_limits<float>::infinity(), 20}},
      std::vector<Pos2>(kMaxStrokePoints + 1, Pos2{5, 5}),
      {{0, 0}, {5000, 0}, {0, 5000}},
  };
  // Taken before the refusals and compared at the end: the caller lets Cairo draw a refused shape,
  // so pixels already blended would be painted twice.
  const std::vector<std::uint8_t> before = canvas.bytes;
  for (const auto& points : refused) {
    EXPECT_FALSE(fill_from_coverage(target, points, Color32::kRed)) << points.size();
  }
  // Zero, negative and non-finite radii describe no disc; 5000 is an ordinary number but too large
  // to be taken.
  for (float radius : {0.0f, -3.0f, nan, std::numeric_limits<float>::infinity(), 5000.0f}) {
    EXPECT_FALSE(fill_disc_from_coverage(target, {20, 20}, radius, Color32::kRed)) << radius;
  }
  EXPECT_FALSE(fill_disc_from_coverage(target, {nan, 20}, 5, Color32::kRed));
  EXPECT_EQ(canvas.bytes, before) << "a refused fill paints nothing";
}

}  // namespace
}  // namespace quill::gui
