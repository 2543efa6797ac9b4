#include "gui/coverage_raster.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gui/pixel_rounding.h"

namespace quill::gui {
namespace {

// Rows are accumulated a band at a time, so the cells stay in the cache.
constexpr int kBandRows = 16;

// Cairo keeps coordinates in 1/256 pixel; so do the contours here. Values are taken from the
// bounds' corner, so they lie within a few thousand pixels.
double snap(double v) {
  return round_half_away(v * 256) / 256;
}

// A band of rows of cells: each cell's signed area, and which cells any edge touched.
struct Cells {
  std::size_t stride = 0, words = 0;
  std::vector<float> acc;
  std::vector<std::uint64_t> touched;
  // Set while a call may leave cells not cleared.
  bool dirty = false;
};

// From the bounds' corner, y0 != y1. Snapped coordinates within kMaxCoverageSide of the corner
// hold exactly in a float, which keeps a frame's edges small.
struct Edge {
  float x0, y0, x1, y1;
  double top() const { return std::min(y0, y1); }
  double bottom() const { return std::max(y0, y1); }
};

// Adds the signed area the edge encloses to its left within rows [row0, row1) of the band
// starting at band_y (all from the bounds' top): each crossed cell gets the part of the edge's
// height it holds, split between the cell and the next by where the edge passes, so that the
// running sum along the row is the enclosed area.
void accumulate(const Edge& e, int band_y, int row0, int row1, Cells& cells) {
  double x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1;
  double dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  const double ys = std::max(y0, static_cast<double>(row0));
  const double ye = std::min(y1, static_cast<double>(row1));
  if (!(ys < ye)) return;
  const double dxdy = (x1 - x0) / (y1 - y0);
  // Each row's crossing points come from the edge's ends alone, so a row's cells do not depend
  // on which rows are rasterised with it.
  auto x_at = [&](double y) { return y == y0 ? x0 : y == y1 ? x1 : x0 + (y - y0) * dxdy; };
  for (int row = floor_int(ys); row < ye; ++row) {
    const double y = std::max(ys, static_cast<double>(row));
    const double ynext = std::min(static_cast<double>(row + 1), ye);
    const auto r = static_cast<std::size_t>(row - band_y);
    float* line = cells.acc.data() + r * cells.stride;
    std::uint64_t* bits = cells.touched.data() + r * cells.words;
    auto add = [line, bits](int i, double v) {
      line[i] += static_cast<float>(v);
      bits[i >> 6] |= std::uint64_t{1} << (i & 63);
    };
    const double x = x_at(y), xnext = x_at(ynext);
    const double d = (ynext - y) * dir;
    const double lo = std::min(x, xnext), hi = std::max(x, xnext);
    const double lo_floor = floor_int(lo);
    const int lo_i = std::max(0, static_cast<int>(lo_floor));
    const int hi_i = ceil_int(hi);
    if (hi_i <= lo_i + 1) {
      const double mid = 0.5 * (x + xnext) - lo_floor;
      add(lo_i, d - d * mid);
      add(lo_i + 1, d * mid);
    } else {
      const double s = 1 / (hi - lo);
      const double lo_f = lo - lo_floor;
      const double a0 = 0.5 * s * (1 - lo_f) * (1 - lo_f);
      const double hi_f = hi - hi_i + 1;
      const double am = 0.5 * s * hi_f * hi_f;
      add(lo_i, d * a0);
      if (hi_i == lo_i + 2) {
        add(lo_i + 1, d * (1 - a0 - am));
      } else {
        const double a1 = s * (1.5 - lo_f);
        add(lo_i + 1, d * (a1 - a0));
        const double ds = d * s;
        for (int xi = lo_i + 2; xi < hi_i - 1; ++xi) add(xi, ds);
        const double a2 = a1 + (hi_i - lo_i - 3) * s;
        add(hi_i - 1, d * (1 - a2 - am));
      }
      add(hi_i, d * am);
    }
  }
}

}  // namespace

void CoverageMask::add_runs(int y) {
  const int w = place.x1 - place.x0;
  const std::uint8_t* row = alpha.data() + static_cast<std::size_t>(y) * stride;
  int x = 0;
  while (x < w) {
    while (x < w && row[x] == 0) ++x;
    const int start = x;
    while (x < w && row[x] != 0) ++x;
    if (x > start) runs.emplace_back(start, x);
  }
  row_runs[static_cast<std::size_t>(y) + 1] = runs.size();
}

void CoverageMask::find_runs() {
  runs.clear();
  const int h = place.y1 - place.y0;
  row_runs.assign(static_cast<std::size_t>(std::max(h, 0)) + 1, 0);
  for (int y = 0; y < h; ++y) add_runs(y);
}

namespace {

std::uint8_t level_of(float sum) {
  return static_cast<std::uint8_t>(std::min(std::abs(sum), 1.0f) * 255 + 0.5f);
}

// Untouched cells between two touched ones that still keep them in one span of their own
// coverages: blending a few pixels more beats starting another span.
constexpr int kJoinGap = 2;

// Sums a row's cells left to right within columns [col0, col1) (from the bounds' left, which is
// canvas column x_origin), visiting only the cells edges touched: between them the coverage
// stays the same. Touched cells close together make one span of their own coverages, kept in
// `dense` by column; the stretches between them, spans of one coverage. Leaves the cells cleared
// for the next band.
void row_spans(float* line, std::uint64_t* bits, std::size_t words, int col0, int col1,
               int x_origin, std::uint8_t* dense, std::vector<CoverageSpan>& spans) {
  spans.clear();
  auto uniform = [&](int from, int to, float sum) {
    from = std::max(from, col0);
    to = std::min(to, col1);
    if (from >= to || sum == 0) return;
    if (const std::uint8_t v = level_of(sum); v != 0) {
      spans.push_back({from + x_origin, to + x_origin, v});
    }
  };
  auto each_own = [&](int from, int to) {
    from = std::max(from, col0);
    to = std::min(to, col1);
    if (from < to) spans.push_back({from + x_origin, to + x_origin, 0, dense + from});
  };
  float sum = 0;
  int next = 0;  // the first column not handed over yet
  int run = -1;  // where the open span of own coverages starts
  for (std::size_t k = 0; k < words; ++k) {
    while (bits[k] != 0) {
      const int c = static_cast<int>(k * 64) + std::countr_zero(bits[k]);
      bits[k] &= bits[k] - 1;
      if (run >= 0 && c - next > kJoinGap) {
        each_own(run, next);
        run = -1;
      }
      if (c > next) {
        if (run >= 0) {
          std::memset(dense + next, level_of(sum), static_cast<std::size_t>(c - next));
        } else {
          uniform(next, c, sum);
        }
      }
      if (run < 0) run = c;
      sum += line[c];
      line[c] = 0;
      dense[c] = level_of(sum);
      next = c + 1;
    }
  }
  if (run >= 0) each_own(run, next);
  uniform(next, col1, sum);
}

// Keeps the rows in a mask.
class MaskRows final : public CoverageRows {
 public:
  explicit MaskRows(CoverageMask& mask) : mask_(mask) {}
  void begin(const PixelRect& place) override {
    mask_.place = place;
    mask_.runs.clear();
    mask_.row_runs.clear();
    mask_.alpha.clear();
    if (place.is_empty()) return;
    const int pw = place.x1 - place.x0, ph = place.y1 - place.y0;
    mask_.stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, pw);
    mask_.alpha.assign(static_cast<std::size_t>(mask_.stride) * static_cast<std::size_t>(ph), 0);
    mask_.row_runs.assign(static_cast<std::size_t>(ph) + 1, 0);
  }
  void row(int y, std::span<const CoverageSpan> spans) override {
    const auto my = static_cast<std::size_t>(y - mask_.place.y0);
    std::uint8_t* line = mask_.alpha.data() + my * static_cast<std::size_t>(mask_.stride);
    const std::size_t first = mask_.runs.size();
    for (const CoverageSpan& s : spans) {
      const int from = s.x0 - mask_.place.x0, to = s.x1 - mask_.place.x0;
      if (s.levels) {
        std::memcpy(line + from, s.levels, static_cast<std::size_t>(to - from));
      } else {
        std::memset(line + from, s.level, static_cast<std::size_t>(to - from));
      }
      // Spans that meet make one run.
      if (mask_.runs.size() > first && mask_.runs.back().second == from) {
        mask_.runs.back().second = to;
      } else {
        mask_.runs.emplace_back(from, to);
      }
    }
    mask_.row_runs[my + 1] = mask_.runs.size();
  }

 private:
  CoverageMask& mask_;
};

}  // namespace

struct RasterScratch::Buffers {
  std::vector<Edge> edges;
  Cells cells;
  std::vector<CoverageSpan> spans;
  // One row's own coverages, by column.
  std::vector<std::uint8_t> dense;
  // Where each band's edges start in band_edges; fill is where the next one goes.
  std::vector<std::uint32_t> band_start, band_edges, fill;
};

RasterScratch::RasterScratch() : buffers_(std::make_unique<Buffers>()) {}
RasterScratch::~RasterScratch() = default;

bool rasterise_coverage(std::span<const Contour> contours, const PixelRect& window,
                        CoverageMask& out, const std::vector<PixelRect>* rows) {
  MaskRows keep(out);
  RasterScratch scratch;
  return rasterise_rows(contours, window, keep, scratch, rows);
}

bool rasterise_rows(std::span<const Contour> contours, const PixelRect& window, CoverageRows& out,
                    RasterScratch& scratch, const std::vector<PixelRect>* rows) {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const Contour& c : contours) {
    for (RasterPoint p : c) {
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
  }
  if (!(min_x <= max_x && min_y <= max_y)) {
    out.begin({});
    return true;
  }
  const double bx = std::floor(min_x), by = std::floor(min_y);
  const double bw = std::floor(max_x) - bx + 1, bh = std::ceil(max_y) - by;
  if (!(bw <= kMaxCoverageSide && bh <= kMaxCoverageSide &&
        bw * std::max(bh, 1.0) <= static_cast<double>(kMaxCoverageCells)) ||
      !(std::abs(bx) < 1e6 && std::abs(by) < 1e6)) {
    return false;
  }
  const int x0 = static_cast<int>(bx), y0 = static_cast<int>(by);
  const int w = static_cast<int>(bw), h = static_cast<int>(bh);
  const PixelRect place{std::max(x0, window.x0), std::max(y0, window.y0),
                        std::min(x0 + w, window.x1), std::min(y0 + h, window.y1)};
  out.begin(place.is_empty() ? PixelRect{} : place);
  if (place.is_empty()) return true;

  RasterScratch::Buffers& ws = scratch.buffers();
  std::vector<Edge>& edges = ws.edges;
  Cells& cells = ws.cells;
  edges.clear();
  for (const Contour& c : contours) {
    if (c.empty()) continue;
    const RasterPoint start{snap(c.front().x - bx), snap(c.front().y - by)};
    RasterPoint a = start;
    for (std::size_t i = 1; i <= c.size(); ++i) {
      const RasterPoint b =
          i < c.size() ? RasterPoint{snap(c[i].x - bx), snap(c[i].y - by)} : start;
      if (a.y != b.y) {
        edges.push_back({static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                         static_cast<float>(b.y)});
      }
      a = b;
    }
  }
  cells.stride = static_cast<std::size_t>(w) + 2;
  cells.words = (cells.stride + 63) / 64;
  // Every call leaves the cells it touched cleared, so they need clearing only after a call
  // that did not end (or when they must grow).
  if (cells.dirty) {
    std::fill(cells.acc.begin(), cells.acc.end(), 0.0f);
    std::fill(cells.touched.begin(), cells.touched.end(), 0);
  }
  if (cells.acc.size() < cells.stride * kBandRows) cells.acc.resize(cells.stride * kBandRows, 0.0f);
  if (cells.touched.size() < cells.words * kBandRows) {
    cells.touched.resize(cells.words * kBandRows, 0);
  }
  cells.dirty = true;
  const int first = place.y0 - y0, last = place.y1 - y0;
  const int col0 = place.x0 - x0, col1 = place.x1 - x0;
  std::vector<CoverageSpan>& spans = ws.spans;
  if (ws.dense.size() < cells.stride) ws.dense.resize(cells.stride);
  auto wanted = [&](int band, int band_end) {
    if (!rows) return true;
    for (const PixelRect& r : *rows) {
      if (r.y0 < band_end + y0 && band + y0 < r.y1 && r.x0 < place.x1 && place.x0 < r.x1) {
        return true;
      }
    }
    return false;
  };
  // Each band's edges, in the order of the contours: a cell's sum is then added up in the same
  // order whatever the window.
  std::vector<std::uint32_t>& band_start = ws.band_start;
  std::vector<std::uint32_t>& band_edges = ws.band_edges;
  const auto bands = static_cast<std::size_t>((last - first + kBandRows - 1) / kBandRows);
  auto band_of = [first, last](double y) {
    return static_cast<std::size_t>((std::clamp(y, double(first), double(last)) - first) /
                                    kBandRows);
  };
  // The bands [lo, hi) an edge reaches, if any.
  auto reach = [&](const Edge& e, std::size_t& lo, std::size_t& hi) {
    if (e.bottom() <= first || e.top() >= last) return false;
    lo = band_of(e.top());
    hi = std::min(bands, band_of(std::ceil(e.bottom()) - 1) + 1);
    return lo < hi;
  };
  band_start.assign(bands + 1, 0);
  if (bands == 1) {
    // A small outline: every edge is looked at in its one band.
    band_edges.resize(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) band_edges[i] = static_cast<std::uint32_t>(i);
    band_start[1] = static_cast<std::uint32_t>(edges.size());
  } else {
    for (const Edge& e : edges) {
      std::size_t lo, hi;
      if (!reach(e, lo, hi)) continue;
      for (std::size_t b = lo; b < hi; ++b) ++band_start[b + 1];
    }
    for (std::size_t b = 0; b < bands; ++b) band_start[b + 1] += band_start[b];
    band_edges.resize(band_start[bands]);
    std::vector<std::uint32_t>& fill = ws.fill;
    fill.assign(band_start.begin(), band_start.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      std::size_t lo, hi;
      if (!reach(edges[i], lo, hi)) continue;
      for (std::size_t b = lo; b < hi; ++b) band_edges[fill[b]++] = static_cast<std::uint32_t>(i);
    }
  }
  for (int band = first; band < last; band += kBandRows) {
    const int band_end = std::min(band + kBandRows, last);
    const auto b = static_cast<std::size_t>((band - first) / kBandRows);
    if (wanted(band, band_end)) {
      for (std::uint32_t k = band_start[b]; k < band_start[b + 1]; ++k) {
        const Edge& e = edges[band_edges[k]];
        if (e.bottom() <= band || e.top() >= band_end) continue;
        accumulate(e, band, band, band_end, cells);
      }
    }
    for (int row = band; row < band_end; ++row) {
      const auto r = static_cast<std::size_t>(row - band);
      row_spans(cells.acc.data() + r * cells.stride, cells.touched.data() + r * cells.words,
                cells.words, col0, col1, x0, ws.dense.data(), spans);
      out.row(row + y0, spans);
    }
  }
  cells.dirty = false;
  return true;
}

}  // namespace quill::gui
