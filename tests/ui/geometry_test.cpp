#include "ui/kit/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gui/layers.h"

namespace quill::ui {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Distance of p from the infinite line through a and b.
float off_line(Pos2 p, Pos2 a, Pos2 b) {
  Vec2 d = b - a;
  return std::abs((p - a).x * d.y - (p - a).y * d.x) / d.length();
}

TEST(SeedHashTest, KnownValuesAndSignedUnit) {
  EXPECT_EQ(hash_u32(0), 0u);
  EXPECT_EQ(hash_u32(1), 0xed345605u);
  EXPECT_EQ(hash_u32(0xffffffffu), 0x25321d04u);
  // s(0) = -1 exactly, so seed 0 still has a phase of -pi.
  EXPECT_EQ(signed_unit(0), -1.0f);
  for (std::uint32_t v : {1u, 7u, 12345u, 0x9E3779B1u, 0xffffffffu}) {
    float s = signed_unit(v);
    EXPECT_GE(s, -1.0f);
    EXPECT_LE(s, 1.0f);
  }
}

TEST(WobblyLineTest, ShortLinesAndDeterminism) {
  // Under one point apart: exactly the two end points.
  auto tiny = wobbly_line(3, {10, 10}, {10.5f, 10.5f}, 2.0f);
  ASSERT_EQ(tiny.size(), 2u);
  EXPECT_EQ(tiny[0], (Pos2{10, 10}));
  EXPECT_EQ(tiny[1], (Pos2{10.5f, 10.5f}));

  // 1 to 10 points apart: three points, each within the amplitude of the straight line.
  for (float len : {1.0f, 4.0f, 5.0f, 9.9f, 10.0f}) {
    for (std::uint32_t seed : {0u, 1u, 99u}) {
      Pos2 a{3, 4}, b{3 + len * 0.6f, 4 + len * 0.8f};
      auto pts = wobbly_line(seed, a, b, 1.5f);
      ASSERT_EQ(pts.size(), 3u) << len;
      for (Pos2 p : pts) EXPECT_LE(off_line(p, a, b), 1.5f + 1e-4f) << len << " " << seed;
    }
  }
  // Just over 10: a third segment.
  EXPECT_EQ(wobbly_line(0, {0, 0}, {10.5f, 0}, 1).size(), 4u);
  EXPECT_EQ(wobbly_line(0, {0, 0}, {100, 0}, 1).size(), 21u);

  // Same seed and ends: identical points; another seed: another line.
  EXPECT_EQ(wobbly_line(5, {0, 0}, {80, 20}, 1.2f), wobbly_line(5, {0, 0}, {80, 20}, 1.2f));
  EXPECT_NE(wobbly_line(5, {0, 0}, {80, 20}, 1.2f), wobbly_line(6, {0, 0}, {80, 20}, 1.2f));

  // Seed 0 has phase -pi: the first point is displaced by the amplitude times
  // 0.6 sin(-pi) + 0.4 sin(-1.7 pi) along the normal (0, 1) of a horizontal line.
  auto zero = wobbly_line(0, {0, 0}, {50, 0}, 2.0f);
  float w0 = 0.6f * std::sin(-kPi) + 0.4f * std::sin(1.7f * -kPi);
  EXPECT_NEAR(zero[0].y, 2.0f * w0, 1e-5f);
  EXPECT_NE(zero[0].y, 0.0f);
}

TEST(WobblyLineTest, NonFiniteEndsGiveTheEnds) {
  float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(wobbly_line(1, {0, 0}, {inf, 0}, 1).size(), 2u);
  EXPECT_EQ(wobbly_line(1, {0, 0}, {std::nanf(""), 0}, 1).size(), 2u);
}

TEST(WobblyLineTest, PinnedPoints) {
  auto pts = wobbly_line(7, {10, 20}, {110, 45}, 1.5f);
  ASSERT_EQ(pts.size(), 22u);
  EXPECT_FLOAT_EQ(pts[0].x, 10.0118637f);
  EXPECT_FLOAT_EQ(pts[0].y, 19.9525471f);
  EXPECT_FLOAT_EQ(pts[9].x, 52.7359962f);
  EXPECT_FLOAT_EQ(pts[9].y, 31.1988792f);
  EXPECT_FLOAT_EQ(pts[21].x, 109.690689f);
  EXPECT_FLOAT_EQ(pts[21].y, 46.2372398f);
}

TEST(PartialWobblyLineTest, FractionsByPointIndex) {
  // 20 points long: 4 segments, 5 points.
  Pos2 a{0, 0}, b{20, 0};
  auto full = wobbly_line(11, a, b, 1.0f);
  ASSERT_EQ(full.size(), 5u);

  auto half = partial_wobbly_line(a, b, 0.5f, 11, 1.0f);
  ASSERT_EQ(half.size(), 4u);
  EXPECT_EQ(half[0], full[0]);
  EXPECT_EQ(half[1], full[1]);
  EXPECT_EQ(half[2], full[2]);
  EXPECT_EQ(half[3], full[2]);

  auto more = partial_wobbly_line(a, b, 0.6f, 11, 1.0f);
  ASSERT_EQ(more.size(), 4u);
  Pos2 expected = full[2] + (full[3] - full[2]) * 0.4f;
  EXPECT_NEAR(more[3].x, expected.x, 1e-4f);
  EXPECT_NEAR(more[3].y, expected.y, 1e-4f);

  auto none = partial_wobbly_line(a, b, 0.0f, 11, 1.0f);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0], full[0]);
  EXPECT_EQ(none[1], full[0]);
  EXPECT_EQ(partial_wobbly_line(a, b, 1.0f, 11, 1.0f), full);

  // Amplitude 0: the straight segment, shortened.
  auto straight = partial_wobbly_line({0, 0}, {40, 10}, 0.25f, 11, 0.0f);
  ASSERT_EQ(straight.size(), 2u);
  EXPECT_EQ(straight[0], (Pos2{0, 0}));
  EXPECT_EQ(straight[1], (Pos2{10, 2.5f}));

  // Fractions outside 0..1 are held to the ends instead of indexing outside the line.
  EXPECT_EQ(partial_wobbly_line(a, b, -3.0f, 11, 1.0f), none);
  EXPECT_EQ(partial_wobbly_line(a, b, 7.0f, 11, 1.0f), full);
  EXPECT_EQ(partial_wobbly_line(a, b, std::nanf(""), 11, 1.0f), none);
}

TEST(ArcPointsTest, FullAndEmptyArcs) {
  Pos2 c{50, 50};
  auto empty = arc_points(c, 20, 0.0f, 8);
  ASSERT_EQ(empty.size(), 9u);
  for (Pos2 p : empty) {
    EXPECT_EQ(p, empty[0]);
    EXPECT_NEAR(p.x, 50, 1e-4f);
    EXPECT_NEAR(p.y, 30, 1e-4f);
  }
  // The full circle runs clockwise from 12 o'clock back to it: a quarter in, 3 o'clock.
  auto full = arc_points(c, 20, 1.0f, 4);
  ASSERT_EQ(full.size(), 5u);
  EXPECT_NEAR(full[0].y, 30, 1e-4f);
  EXPECT_NEAR(full[1].x, 70, 1e-4f);
  EXPECT_NEAR(full[1].y, 50, 1e-4f);
  EXPECT_NEAR(full[4].x, 50, 1e-4f);
  EXPECT_NEAR(full[4].y, 30, 1e-4f);
  // A quarter: from 9 o'clock up to 12.
  auto quarter = arc_points(c, 20, 0.25f, 2);
  EXPECT_NEAR(quarter[0].x, 30, 1e-4f);
  EXPECT_NEAR(quarter[2].y, 30, 1e-4f);
  // A count of 0 gives the start point and no division by zero.
  auto single = arc_points(c, 20, 0.5f, 0);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_NEAR(single[0].y, 70, 1e-4f);
}

TEST(WobblyCircleTest, WobblyCircleClosesAndIsPinned) {
  auto ink = wobbly_circle_points({100, 100}, 40, 0, 2 * kPi, 120, 0.8f, kInkCircleWobble);
  ASSERT_EQ(ink.size(), 121u);
  EXPECT_NEAR(ink.front().x, ink.back().x, 1e-3f);
  EXPECT_NEAR(ink.front().y, ink.back().y, 1e-3f);
  for (Pos2 p : ink) EXPECT_NEAR(distance(p, {100, 100}), 40, 0.55f + 0.35f + 1e-3f);
  EXPECT_FLOAT_EQ(ink[0].x, 140.736801f);
  EXPECT_FLOAT_EQ(ink[0].y, 100.0f);
  EXPECT_FLOAT_EQ(ink[17].x, 125.273743f);
  EXPECT_FLOAT_EQ(ink[17].y, 131.21048f);

  auto ring = wobbly_circle_points({0, 0}, 30, -kPi / 2, kPi, 10, 2.4f * 3, kRingWobble);
  ASSERT_EQ(ring.size(), 11u);
  EXPECT_FLOAT_EQ(ring[3].x, 29.4147491f);
  EXPECT_FLOAT_EQ(ring[3].y, -4.65884018f);
}

TEST(HeartPointsTest, HalvesMeetAtNotchAndTip) {
  auto right = heart_points({0, 0}, 1.0f, 0, kPi);
  auto left = heart_points({0, 0}, 1.0f, 2 * kPi, kPi);
  ASSERT_EQ(right.size(), 25u);
  ASSERT_EQ(left.size(), 25u);
  // Top notch at t = 0: (0, -(13 - 5 - 2 - 1) - 2.5) = (0, -7.5); bottom tip at pi: (0, 14.5).
  EXPECT_NEAR(right[0].x, 0, 1e-4f);
  EXPECT_NEAR(right[0].y, -7.5f, 1e-4f);
  EXPECT_NEAR(right[24].y, 14.5f, 1e-4f);
  EXPECT_NEAR(left[0].y, -7.5f, 1e-4f);
  EXPECT_NEAR(left[24].y, 14.5f, 1e-4f);
  // Right half to the right, left half mirrored.
  EXPECT_GT(right[8].x, 0);
  EXPECT_NEAR(left[8].x, -right[8].x, 1e-3f);
  auto scaled = heart_points({10, 20}, 0.5f, 0, kPi);
  EXPECT_NEAR(scaled[0].y, 20 - 3.75f, 1e-4f);
}

TEST(JitterLineTest, SpanAndJitter) {
  auto pts = jitter_line_points(100, 5, 20, 50, 3, 2, 8);
  ASSERT_EQ(pts.size(), 9u);
  EXPECT_FLOAT_EQ(pts.front().x, 85);
  EXPECT_FLOAT_EQ(pts.back().x, 125);
  for (Pos2 p : pts) EXPECT_LE(std::abs(p.y - 50), 0.7f);
  EXPECT_FLOAT_EQ(pts[0].y, 50 + 0.7f * signed_unit((2u * 97u + 3u) * kSeedMultiplier));
  EXPECT_FLOAT_EQ(pts[3].y, 50 + 0.7f * signed_unit(((2u * 97u + 3u) * kSeedMultiplier) ^
                                                    (3u * kCounterMultiplier)));
  EXPECT_FLOAT_EQ(pts[3].y, 50.6546707f);
}

TEST(DashedRingTest, SegmentCounts) {
  EXPECT_EQ(ring_segments(0, kPi / 2), 40u);
  EXPECT_EQ(ring_segments(kPi / 2, 0), 40u);
  EXPECT_EQ(ring_segments(0, 2 * kPi), 160u);
  EXPECT_EQ(ring_segments(0, 2 * kPi / 90), 2u);
  EXPECT_EQ(ring_segments(1, 1), 2u);
  EXPECT_EQ(ring_segments(0, std::numeric_limits<float>::infinity()), 2u);
}

TEST(DashedRingTest, PaintsPolylineOrDashes) {
  gui::GraphicLayers layers;
  gui::LayerId layer = gui::LayerId::background();
  gui::Painter painter(layers, nullptr, layer);
  gui::Stroke stroke(1.5f, gui::Color32::kBlack);

  dashed_wobbly_ring(painter, stroke, std::nullopt, 4, {60, 60}, 30, 0, kPi / 2);
  auto shapes = layers.drain();
  ASSERT_EQ(shapes.size(), 1u);
  const auto* path = shapes[0].shape.as<gui::PathShape>();
  ASSERT_NE(path, nullptr);
  EXPECT_FALSE(path->closed);
  EXPECT_EQ(path->points, wobbly_circle_points({60, 60}, 30, 0, kPi / 2, 40, 9.6f, kRingWobble));

  // A quarter of a 30-point ring is about 47 points long: dashes of 4 and gaps of 4 make six.
  dashed_wobbly_ring(painter, stroke, DashPattern{4, 4}, 4, {60, 60}, 30, 0, kPi / 2);
  EXPECT_EQ(layers.drain().size(), 6u);

  dashed_wobbly_ring(painter, gui::Stroke(0, gui::Color32::kBlack), std::nullopt, 4, {60, 60}, 30,
                     0, kPi);
  dashed_wobbly_ring(painter, gui::Stroke(2, gui::Color32::kTransparent), std::nullopt, 4, {60, 60},
                     30, 0, kPi);
  EXPECT_TRUE(layers.drain().empty());
}

}  // namespace
}  // namespace quill::ui
