#pragma once
// The area a polyline covers when stroked with round joins and butt caps, as closed contours
// that never overlap: what a coverage rasteriser can fill exactly without a union of pieces.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quill::gui {

struct RasterPoint {
  double x = 0, y = 0;
};

// A closed contour; the last point joins the first.
using Contour = std::vector<RasterPoint>;

// The largest turn between two segments the outline takes on; sharper ones are left to Cairo.
inline constexpr double kMaxStrokeTurnDegrees = 170;
// Longer polylines are left to Cairo too: the test for parts that come close grows with the
// square of the number of points' groups.
inline constexpr std::size_t kMaxStrokePoints = 4096;

// The outline of the polyline stroked `width` wide: one contour for an open polyline, two of
// opposite orientation (outer and inner ring) for a closed one, and for an open one that ends
// where it starts (its two square ends meet there). Repeated points are dropped first. Nothing when
// the outline could overlap itself (a turn sharper than the limit, a segment too short for the
// joins at its ends, parts of the line far apart along it that come closer than the width), when
// nothing is left to stroke, beyond kMaxStrokePoints points, or for values that are not finite.
std::optional<std::vector<Contour>> stroke_outline(std::span<const RasterPoint> points, bool closed,
                                                   double width);

// The outline of a single segment from a to b, the same contour stroke_outline() makes for it,
// written into `out`; false when the ends are one point or not finite, or the width is not.
bool segment_outline(RasterPoint a, RasterPoint b, double width, Contour& out);

}  // namespace quill::gui
