#pragma once
// Exact anti-aliased coverage of closed contours that do not overlap: each pixel gets the area
// of it they enclose, found by accumulating signed areas per pixel cell and summing them along
// each row, as font rasterisers do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "gui/damage.h"
#include "gui/stroke_outline.h"

namespace quill::gui {

// 8-bit coverage over a rectangle of canvas pixels.
struct CoverageMask {
  PixelRect place;
  int stride = 0;
  std::vector<std::uint8_t> alpha;
  // Runs of covered pixels, [x0, x1) from the mask's left edge: those of row y are
  // runs[row_runs[y]] up to runs[row_runs[y + 1]].
  std::vector<std::pair<int, int>> runs;
  std::vector<std::size_t> row_runs;

  bool empty() const { return place.is_empty(); }
  std::size_t bytes() const {
    return alpha.size() + runs.size() * sizeof(runs[0]) + row_runs.size() * sizeof(row_runs[0]);
  }
  std::uint8_t at(int x, int y) const {
    return alpha[static_cast<std::size_t>(y - place.y0) * static_cast<std::size_t>(stride) +
                 static_cast<std::size_t>(x - place.x0)];
  }
  // Finds the runs from the coverage.
  void find_runs();
  // Adds the runs of row y, the last row so far.
  void add_runs(int y);
};

// Contours whose pixel bounds exceed either side or the number of cells are not rasterised.
inline constexpr int kMaxCoverageSide = 4096;
inline constexpr std::int64_t kMaxCoverageCells = std::int64_t{1} << 20;

// A stretch of one row's pixels, [x0, x1) in canvas pixels: all of coverage `level` (> 0), or,
// where edges pass close together, each pixel x of its own coverage levels[x - x0] (0 to 255).
struct CoverageSpan {
  int x0, x1;
  std::uint8_t level;
  const std::uint8_t* levels = nullptr;
};

// Takes rasterised coverage a row at a time, top to bottom.
class CoverageRows {
 public:
  virtual ~CoverageRows() = default;
  // The pixels the rows cover, before the first row; nothing follows when it is empty.
  virtual void begin(const PixelRect& place) = 0;
  // Row y's covered pixels, left to right; every row of the place is handed over, uncovered
  // ones with no spans.
  virtual void row(int y, std::span<const CoverageSpan> spans) = 0;
};

// Buffers the rasteriser reuses from one outline to the next, as a frame rasterises many small
// ones: whoever paints keeps one (the renderer, with its other per-frame state).
class RasterScratch {
 public:
  RasterScratch();
  ~RasterScratch();
  RasterScratch(const RasterScratch&) = delete;
  RasterScratch& operator=(const RasterScratch&) = delete;

  struct Buffers;
  Buffers& buffers() { return *buffers_; }

 private:
  std::unique_ptr<Buffers> buffers_;
};

// Rasterises as rasterise_coverage() does, handing the rows to `out` rather than keeping them,
// in the scratch's buffers.
bool rasterise_rows(std::span<const Contour> contours, const PixelRect& window, CoverageRows& out,
                    RasterScratch& scratch, const std::vector<PixelRect>* rows = nullptr);

// The coverage of the contours (coordinates in canvas pixels) under the nonzero rule, over their
// pixel bounds within `window`; a pixel's value depends on neither the window nor `rows`. With
// `rows`, only the rows some of those rectangles reach are found, the others left uncovered.
// False, leaving `out` alone, when the bounds are too large. In buffers of its own.
bool rasterise_coverage(std::span<const Contour> contours, const PixelRect& window,
                        CoverageMask& out, const std::vector<PixelRect>* rows = nullptr);

}  // namespace quill::gui
