#pragma once
// Rounding of coordinates to whole pixels without calls into libm. The base x86-64 instruction
// set has no rounding instruction, so std::floor, std::ceil and std::round are calls, and a
// frame rounds thousands of coordinates.
#include <cmath>

namespace quill::gui {

// For values well within int's range only (the callers check, or know it from the canvas).
inline int floor_int(double v) {
  const int i = static_cast<int>(v);
  return i - (v < i ? 1 : 0);
}
inline int ceil_int(double v) {
  const int i = static_cast<int>(v);
  return i + (v > i ? 1 : 0);
}

// std::round: halves away from zero, for any value.
inline double round_half_away(double v) {
  const double a = std::abs(v);
  if (!(a < 1e9)) return std::round(v);
  int r = static_cast<int>(a);
  if (a - r >= 0.5) ++r;
  return v < 0 ? -static_cast<double>(r) : static_cast<double>(r);
}

}  // namespace quill::gui
