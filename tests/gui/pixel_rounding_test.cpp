#include "gui/pixel_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quill::gui {
namespace {

// The fast forms must agree with libm's, halves and values a hair off them included.
TEST(PixelRounding, AgreesWithLibm) {
  const double almost_half = std::nextafter(0.5, 0.0);
  const double values[] = {0.0,  -0.0,   0.25,       0.5,       1.5,         2.5,          -0.5,
                           -1.5, -2.5,   3.999,      -3.001,    almost_half, -almost_half, 1e8,
                           -1e8, 4095.5, 1234.49999, 7e8 + 0.5, -7e8 - 0.5};
  for (double v : values) {
    EXPECT_EQ(floor_int(v), static_cast<int>(std::floor(v))) << v;
    EXPECT_EQ(ceil_int(v), static_cast<int>(std::ceil(v))) << v;
    EXPECT_EQ(round_half_away(v), std::round(v)) << v;
  }
  // Beyond int's range and not-a-number fall back to libm.
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {1e12 + 0.5, -1e12 - 0.5, inf, -inf})
    EXPECT_EQ(round_half_away(v), std::round(v));
  EXPECT_TRUE(std::isnan(round_half_away(std::nan(""))));
}

}  // namespace
}  // namespace quill::gui
