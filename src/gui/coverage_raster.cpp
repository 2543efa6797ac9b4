#include "gui/coverage_raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace quill::gui {
namespace {

// Rows are accumulated a band at a time, so the cells stay in the cache.
constexpr int kBandRows = 16;
// A row where a contour turns is sampled on this many sub-rows, as Cairo's scan converter
// samples such rows; elsewhere a row's coverage is the exact area, as Cairo finds it there.
constexpr int kSubRows = 15;

// Cairo keeps coordinates in 1/256 pixel.
double snap(double v) {
  return std::round(v * 256) / 256;
}

// The sub-row a snapped y rounds to, as Cairo rounds it (y from the bounds' whole-pixel top, so
// the rounding is the same as on the canvas).
long sub_row_of(double y) {
  const auto fixed = static_cast<long>(y * 256);
  return (fixed * kSubRows + 128) >> 8;
}

struct Edge {
  double x0, y0, x1, y1;  // from the bounds' corner, y0 != y1
  double top, bottom;
};

// Adds the signed area the edge encloses to its left within rows [row0, row1) of the band
// starting at band_y (all from the bounds' top): each crossed cell gets the part of the edge's
// height it holds, split between the cell and the next by where the edge passes, so that the
// running sum along the row is the enclosed area. In sampled rows the edge counts on the sub-rows
// whose middle it spans (its ends rounded to sub-rows), a step where it crosses each.
void accumulate(const Edge& e, int band_y, int row0, int row1, const std::uint8_t* sampled,
                float* acc, std::size_t stride) {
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
  for (int row = static_cast<int>(std::floor(ys)); row < ye; ++row) {
    const double y = std::max(ys, static_cast<double>(row));
    const double ynext = std::min(static_cast<double>(row + 1), ye);
    float* line = acc + static_cast<std::size_t>(row - band_y) * stride;
    if (sampled[row]) {
      const long top = sub_row_of(y0), bottom = sub_row_of(y1);
      const long first = std::max(top, static_cast<long>(row) * kSubRows);
      const long last = std::min(bottom, static_cast<long>(row + 1) * kSubRows);
      const double step = dir / kSubRows;
      for (long g = first; g < last; ++g) {
        const double xs = snap(x0 + ((g + 0.5) / kSubRows - y0) * dxdy);
        const double xf = std::floor(xs);
        const int xi = std::max(0, static_cast<int>(xf));
        const double f = xs - xf;
        line[xi] += static_cast<float>(step * (1 - f));
        line[xi + 1] += static_cast<float>(step * f);
      }
      continue;
    }
    const double x = x_at(y), xnext = x_at(ynext);
    const double d = (ynext - y) * dir;
    const double lo = std::min(x, xnext), hi = std::max(x, xnext);
    const double lo_floor = std::floor(lo);
    const int lo_i = std::max(0, static_cast<int>(lo_floor));
    const int hi_i = static_cast<int>(std::ceil(hi));
    if (hi_i <= lo_i + 1) {
      const double mid = 0.5 * (x + xnext) - lo_floor;
      line[lo_i] += static_cast<float>(d - d * mid);
      line[lo_i + 1] += static_cast<float>(d * mid);
    } else {
      const double s = 1 / (hi - lo);
      const double lo_f = lo - lo_floor;
      const double a0 = 0.5 * s * (1 - lo_f) * (1 - lo_f);
      const double hi_f = hi - hi_i + 1;
      const double am = 0.5 * s * hi_f * hi_f;
      line[lo_i] += static_cast<float>(d * a0);
      if (hi_i == lo_i + 2) {
        line[lo_i + 1] += static_cast<float>(d * (1 - a0 - am));
      } else {
        const double a1 = s * (1.5 - lo_f);
        line[lo_i + 1] += static_cast<float>(d * (a1 - a0));
        const auto ds = static_cast<float>(d * s);
        for (int xi = lo_i + 2; xi < hi_i - 1; ++xi) line[xi] += ds;
        const double a2 = a1 + (hi_i - lo_i - 3) * s;
        line[hi_i - 1] += static_cast<float>(d * (1 - a2 - am));
      }
      line[hi_i] += static_cast<float>(d * am);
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

bool rasterise_coverage(std::span<const Contour> contours, const PixelRect& window,
                        CoverageMask& out, const std::vector<PixelRect>* rows,
                        std::span<const RasterPoint> turns) {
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
    out = CoverageMask{};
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
  out.place = place.is_empty() ? PixelRect{} : place;
  out.runs.clear();
  out.row_runs.clear();
  out.alpha.clear();
  if (place.is_empty()) return true;
  const int pw = place.x1 - place.x0, ph = place.y1 - place.y0;
  out.stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, pw);
  out.alpha.assign(static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(ph), 0);

  std::vector<Edge> edges;
  for (const Contour& c : contours) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      const RasterPoint a{snap(c[i].x - bx), snap(c[i].y - by)};
      const RasterPoint b{snap(c[(i + 1) % c.size()].x - bx), snap(c[(i + 1) % c.size()].y - by)};
      if (a.y == b.y) continue;
      edges.push_back({a.x, a.y, b.x, b.y, std::min(a.y, b.y), std::max(a.y, b.y)});
    }
  }
  std::vector<std::uint8_t> sampled(static_cast<std::size_t>(h) + 1, 0);
  auto sample_row_of = [&](RasterPoint p) {
    const long g = sub_row_of(snap(p.y - by));
    if (g % kSubRows != 0 && g > 0 && g < static_cast<long>(h) * kSubRows) {
      sampled[static_cast<std::size_t>(g / kSubRows)] = 1;
    }
  };
  for (const Contour& c : contours) {
    for (RasterPoint p : c) sample_row_of(p);
  }
  for (RasterPoint p : turns) sample_row_of(p);
  const std::size_t stride = static_cast<std::size_t>(w) + 2;
  std::vector<float> acc(stride * kBandRows);
  const int first = place.y0 - y0, last = place.y1 - y0;
  const int col0 = place.x0 - x0, col1 = place.x1 - x0;
  out.row_runs.assign(static_cast<std::size_t>(ph) + 1, 0);
  auto wanted = [&](int band, int band_end) {
    if (!rows) return true;
    for (const PixelRect& r : *rows) {
      if (r.y0 < band_end + y0 && band + y0 < r.y1 && r.x0 < place.x1 && place.x0 < r.x1) {
        return true;
      }
    }
    return false;
  };
  for (int band = first; band < last; band += kBandRows) {
    const int band_end = std::min(band + kBandRows, last);
    if (!wanted(band, band_end)) {
      for (int row = band; row < band_end; ++row) {
        out.row_runs[static_cast<std::size_t>(row - first) + 1] = out.runs.size();
      }
      continue;
    }
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (const Edge& e : edges) {
      if (e.bottom <= band || e.top >= band_end) continue;
      accumulate(e, band, band, band_end, sampled.data(), acc.data(), stride);
    }
    for (int row = band; row < band_end; ++row) {
      const float* line = acc.data() + static_cast<std::size_t>(row - band) * stride;
      std::uint8_t* dst = out.alpha.data() + static_cast<std::size_t>(row - first) *
                                                 static_cast<std::size_t>(out.stride);
      float sum = 0;
      for (int x = 0; x < col0; ++x) sum += line[x];
      for (int x = col0; x < col1; ++x) {
        sum += line[x];
        const float a = std::min(std::abs(sum), 1.0f);
        dst[x - col0] = static_cast<std::uint8_t>(a * 255 + 0.5f);
      }
      out.add_runs(row - first);
    }
  }
  return true;
}

}  // namespace quill::gui
