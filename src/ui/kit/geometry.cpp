/*
 * Computes point lists for hearts, arcs and hand-drawn lines and rings, and strokes the rings. The
 * irregularity is a pure function of the arguments: hash_u32 scrambles an integer, signed_unit
 * maps it to -1..1, and the line builders use that as a phase or an offset, so equal arguments
 * give equal points on each call. segment_count bounds the number of points derived from a length
 * or an angle.
 */
#include "ui/kit/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill::ui {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTau = 2.0f * kPi;

// Beyond any window; keeps a line or ring with absurd (or non-finite) extent from asking for
// billions of points.
constexpr float kMaxSegments = 65536.0f;

// ceil(x), at least `least`, at most kMaxSegments; non-finite input gives `least`.
std::uint32_t segment_count(float x, std::uint32_t least) {
  if (!std::isfinite(x)) return least;
  // The cap is applied while the value is still a float, because converting one beyond the
  // integer's range is undefined.
  float n = std::min(std::ceil(x), kMaxSegments);
  return std::max(least, n > 0.0f ? static_cast<std::uint32_t>(n) : 0u);
}

// x * i / n, evaluated in that order; a single point (n = 0) stays at the start.
float step(float x, std::uint32_t i, std::uint32_t n) {
  return n == 0 ? 0.0f : x * static_cast<float>(i) / static_cast<float>(n);
}

}  // namespace

std::uint32_t hash_u32(std::uint32_t v) {
  // Each xor-shift and each multiplication by an odd number modulo 2^32 can be undone, so
  // different inputs give different results. Zero stays zero.
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  v *= 0x297A2D39u;
  v ^= v >> 15;
  return v;
}

float signed_unit(std::uint32_t v) {
  // A hash of 0 gives -1 and one of 2^31 gives 0. Hashes close to 2^32 round up to it as floats,
  // so exactly 1 can occur.
  return 2.0f * static_cast<float>(hash_u32(v)) * 0x1p-32f - 1.0f;
}

std::vector<Pos2> heart_points(Pos2 centre, float scale, float a, float b) {
  std::vector<Pos2> out;
  out.reserve(25);
  // 24 steps make 25 points, with both a and b included.
  for (std::uint32_t i = 0; i <= 24; ++i) {
    float t = a + (b - a) * static_cast<float>(i) / 24.0f;
    float s = std::sin(t);
    float x = 16.0f * s * s * s;
    // Negated because y grows downwards on screen. The shift by 2.5 balances the shape about the
    // centre: the tip, at t = pi, lands at 17 - 2.5 = 14.5.
    float y = -(13.0f * std::cos(t) - 5.0f * std::cos(2.0f * t) - 2.0f * std::cos(3.0f * t) -
                std::cos(4.0f * t)) -
              2.5f;
    out.push_back(centre + Vec2{x, y} * scale);
  }
  return out;
}

std::vector<Pos2> arc_points(Pos2 centre, float radius, float p, std::uint32_t n) {
  std::vector<Pos2> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  // The arc ends at the top whatever p is. With p = 0.25 it starts at 270 - 90 = 180 degrees, the
  // left, and sweeps 90 degrees clockwise on screen.
  float start = (1.0f - p) * kTau - kPi / 2.0f;
  for (std::uint32_t i = 0; i <= n; ++i) {
    float theta = start + step(p * kTau, i, n);
    out.push_back(centre + Vec2{std::cos(theta), std::sin(theta)} * radius);
  }
  return out;
}

std::vector<Pos2> wobbly_circle_points(Pos2 centre, float radius, float a, float b, std::uint32_t n,
                                       float phase, WobbleAmplitudes amplitudes) {
  std::vector<Pos2> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (std::uint32_t i = 0; i <= n; ++i) {
    float theta = a + step(b - a, i, n);
    // The whole factors 3 and 7 make both waves repeat after one turn, so a full ring closes
    // without a jump.
    float r = radius + amplitudes.a1 * std::sin(3.0f * theta + phase) +
              amplitudes.a2 * std::sin(1.7f * phase + 7.0f * theta);
    out.push_back(centre + Vec2{std::cos(theta), std::sin(theta)} * r);
  }
  return out;
}

std::vector<Pos2> jitter_line_points(float x, float x_offset, float h, float y, std::uint32_t seed,
                                     std::uint32_t k, std::uint32_t n) {
  std::vector<Pos2> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  float left = x + x_offset - h;
  std::uint32_t base = (k * 97u + seed) * kSeedMultiplier;
  for (std::uint32_t j = 0; j <= n; ++j) {
    // Points are evenly spaced over a width of 2h centred on x + x_offset; just y is jittered, by
    // at most 0.7.
    float xj = left + step(2.0f * h, j, n);
    float yj = y + 0.7f * signed_unit(base ^ (j * kCounterMultiplier));
    out.push_back({xj, yj});
  }
  return out;
}

std::vector<Pos2> wobbly_line(std::uint32_t seed, Pos2 from, Pos2 to, float amplitude) {
  Vec2 d = to - from;
  float len = d.length();
  // Also catches a NaN or infinite length.
  if (!(len >= 1.0f) || !std::isfinite(len)) return {from, to};
  // One segment per 5 units of length: 42 gives ceil(8.4) = 9 segments and 10 points. The length
  // is at least 1 here, so dividing by it is well defined.
  std::uint32_t n = segment_count(len / 5.0f, 2);
  Vec2 normal = Vec2{-d.y, d.x} / len;
  float phi = signed_unit(seed * kSeedMultiplier) * kPi;
  std::vector<Pos2> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (std::uint32_t i = 0; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n);
    // The weights add up to 1, so a point strays from the straight line by no more than the
    // amplitude. The waves follow the distance covered, len * t, so long lines get more bends, not
    // longer ones. The two ends are displaced as well.
    float w =
        0.6f * std::sin(0.11f * len * t + phi) + 0.4f * std::sin(1.7f * phi + 0.27f * len * t);
    out.push_back(from + d * t + normal * (amplitude * w));
  }
  return out;
}

std::vector<Pos2> partial_wobbly_line(Pos2 from, Pos2 to, float f, std::uint32_t seed,
                                      float amplitude) {
  std::vector<Pos2> full =
      amplitude > 0.0f ? wobbly_line(seed, from, to, amplitude) : std::vector<Pos2>{from, to};
  // A fraction outside 0..1 (or NaN) would index outside the list.
  f = f > 0.0f ? std::min(f, 1.0f) : 0.0f;
  // Both sources give at least two points, so m - 1 and m - 2 cannot wrap around.
  std::size_t m = full.size();
  float c = static_cast<float>(m - 1) * f;
  // With m = 11 and f = 0.25, c is 2.5 and k is 2: points 0 to 2 are kept and one halfway to point
  // 3 is added. At f = 1 the limit m - 2 holds k at 9, so k + 1 stays in range and the last point
  // is reached.
  std::size_t k = std::min(static_cast<std::size_t>(c), m - 2);
  std::vector<Pos2> out(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  out.push_back(gui::lerp(full[k], full[k + 1], c - static_cast<float>(k)));
  return out;
}

std::uint32_t ring_segments(float a, float b) {
  // A full turn gets about 160 segments and half a turn about 80.
  return segment_count(std::abs(b - a) / kTau * 160.0f, 2);
}

void dashed_wobbly_ring(gui::Painter& painter, gui::Stroke stroke,
                        std::optional<DashPattern> dashes, std::uint32_t seed, Pos2 centre,
                        float radius, float a, float b) {
  if (stroke.is_empty()) return;
  std::vector<Pos2> points = wobbly_circle_points(centre, radius, a, b, ring_segments(a, b),
                                                  2.4f * static_cast<float>(seed), kRingWobble);
  // Dashes are laid along the wobbled points, so both variants follow the same path for a given
  // seed.
  if (dashes) {
    painter.dashed_line(points, stroke, dashes->dash, dashes->gap);
  } else {
    painter.line(std::move(points), stroke);
  }
}

}  // namespace quill::ui
