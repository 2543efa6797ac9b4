#pragma once
// Blending a colour through an 8-bit coverage mask onto the canvas with the arithmetic Cairo's
// own fills use, so that a shape painted from its coverage matches one Cairo strokes itself
// wherever the coverage agrees.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "gui/color.h"
#include "gui/coverage_raster.h"
#include "gui/damage.h"

typedef struct _cairo cairo_t;

namespace quill::gui {

// The pixels a shape is painted into: the canvas's premultiplied ARGB32 words, or an A8
// coverage mask over part of it.
struct CanvasPixels {
  std::uint8_t* argb32 = nullptr;
  int width = 0, height = 0, stride = 0;
  // A context on those pixels, for blends done by Cairo.
  cairo_t* cr = nullptr;
  // One byte of coverage a pixel rather than a colour.
  bool alpha_only = false;
  // The canvas pixel these pixels start at.
  int x0 = 0, y0 = 0;

  PixelRect rect() const { return {x0, y0, x0 + width, y0 + height}; }
};

// Pixels written directly rather than by Cairo: flushes Cairo's drawing before, and marks the
// changed rectangle (canvas pixels; empty: nothing) dirty after, when the pixels have a context.
void begin_direct_writes(const CanvasPixels& pixels);
void end_direct_writes(const CanvasPixels& pixels, const PixelRect& changed);

// Copies the rectangle's 32-bit pixels between two pictures of the same size.
void copy_rect(const std::uint8_t* from, std::size_t from_stride, std::uint8_t* to,
               std::size_t to_stride, const PixelRect& rect);

// The premultiplied pixel Cairo fills with for the colour.
std::uint32_t cairo_pixel(Color32 color);

// Blends the colour through the mask within the rectangles (canvas pixels, each within both the
// mask and the target); `pixel` is cairo_pixel(color). The arithmetic is Cairo's own, so the
// pixels match Cairo drawing the same coverage.
void blend_coverage(const CanvasPixels& target, const CoverageMask& mask, Color32 color,
                    std::uint32_t pixel, const std::vector<PixelRect>& within);

// One row of coverage (byte k for pixel alpha_x0 + k) blended as paint_coverage() blends,
// over the runs (from alpha_x0) within [x0, x1) of canvas row y.
void blend_row(const CanvasPixels& target, int y, const std::uint8_t* alpha, int alpha_x0,
               std::span<const std::pair<int, int>> runs, int x0, int x1, std::uint32_t pixel);

// Row y's spans of coverage (left to right), within [x0, x1) of the row, blended as blend_row()
// blends.
void blend_spans(const CanvasPixels& target, int y, std::span<const CoverageSpan> spans, int x0,
                 int x1, std::uint32_t pixel);

// The same for shapes only ever painted from their coverage, with no call into Cairo: opaque
// colours as above, others source-over through the coverage with pixman's rounding. An
// alpha-only target gets the coverage itself added over what it holds.
void paint_coverage(const CanvasPixels& target, const CoverageMask& mask, std::uint32_t pixel,
                    const std::vector<PixelRect>& within);

}  // namespace quill::gui
