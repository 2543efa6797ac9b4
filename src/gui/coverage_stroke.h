#pragma once
// Strokes a single-colour polyline (round joins, butt caps) from the exact coverage of its
// outline, and fills convex polygons from theirs, blended onto the canvas as paint_coverage()
// blends: much cheaper than Cairo for the long polylines, short hatches and small petals a
// repainting dial draws every frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "gui/color.h"
#include "gui/coverage_blend.h"
#include "gui/coverage_raster.h"
#include "gui/damage.h"
#include "gui/geometry.h"

namespace quill::gui {

// Buffers reused from one shape to the next, as a frame paints many: whoever paints keeps one.
struct StrokeScratch {
  RasterScratch raster;
  // The polyline in canvas pixels, and the contours of an outline made in place.
  std::vector<RasterPoint> points;
  std::vector<Contour> contours = std::vector<Contour>(1);
  // The region's rectangles a stroke's rows are blended within.
  std::vector<PixelRect> within;
  // A frame uses few outline colours: Cairo's pixel for the last few.
  std::array<std::pair<Color32, std::uint32_t>, 8> known_pixels{};
  std::size_t next_known = 0;
};

// Where the stroke goes: the pixels (a transform of a scale by `pixels_per_point` from their
// corner), the shape's clip in canvas pixels, and the region a damage repaint must get right
// (null for a whole repaint) with its bounds. A pixel comes out the same whatever the region, as
// long as the region holds it.
struct StrokeTarget {
  const CanvasPixels& pixels;
  float pixels_per_point = 1;
  PixelRect clip;
  const std::vector<PixelRect>* region = nullptr;
  // The region's rectangles united, worked out once for the many shapes of a frame (left empty,
  // it is worked out for each shape).
  PixelRect region_bounds;
  StrokeScratch& scratch;
};

// Paints the stroke and returns true; false, painting nothing, when its outline could overlap
// itself or is too large, so that the caller strokes it with Cairo.
bool stroke_from_coverage(const StrokeTarget& target, std::span<const Pos2> points, bool closed,
                          float width, Color32 color);

// Fills the closed polygon as Cairo fills it and returns true; false, painting nothing, unless it
// is convex (as petals and icon triangles are), has at most kMaxStrokePoints points, all finite,
// and bounds that are not too large: the caller then fills it with Cairo.
bool fill_from_coverage(const StrokeTarget& target, std::span<const Pos2> points, Color32 color);

// Fills the disc as a polygon of the same area whose edges stay within 1/50 pixel of the circle,
// and returns true; false, painting nothing, for a radius that is not positive and finite or a
// disc too large, which the caller leaves to Cairo.
bool fill_disc_from_coverage(const StrokeTarget& target, Pos2 center, float radius, Color32 color);

}  // namespace quill::gui
