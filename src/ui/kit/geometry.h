#pragma once
// Hand-drawn geometry: point generators with a deterministic wobble, so that pencil and sketch
// drawings look drawn by hand yet stand perfectly still from frame to frame. Everything is
// 32-bit float arithmetic; integer arithmetic is unsigned 32-bit and wraps.
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/geometry.h"
#include "gui/painter.h"
#include "gui/stroke.h"

namespace quill::ui {

using gui::Pos2;
using gui::Vec2;

// Multipliers with which seeds and counters enter the hash.
inline constexpr std::uint32_t kSeedMultiplier = 0x9E3779B1u;
inline constexpr std::uint32_t kCounterMultiplier = 0x85EBCA6Bu;

// Seeded integer hash in place of a random source.
std::uint32_t hash_u32(std::uint32_t v);
// 2 * hash_u32(v) * 2^-32 - 1, in [-1, 1].
float signed_unit(std::uint32_t v);

// The heart curve, upright on a y-down screen and lifted by 2.5 units: 25 points for t running
// from a to b.
std::vector<Pos2> heart_points(Pos2 centre, float scale, float a, float b);

// The last fraction p of a circle, ending at 12 o'clock: n + 1 points.
std::vector<Pos2> arc_points(Pos2 centre, float radius, float p, std::uint32_t n);

struct WobbleAmplitudes {
  float a1 = 0, a2 = 0;
};
// Ink circles of the pencil-art dial (the phase is given in radians).
inline constexpr WobbleAmplitudes kInkCircleWobble{0.55f, 0.35f};
// Rings of dashed_wobbly_ring (the phase is 2.4 times the seed).
inline constexpr WobbleAmplitudes kRingWobble{1.1f, 0.7f};

// A circle from angle a to angle b whose radius wobbles: n + 1 points.
std::vector<Pos2> wobbly_circle_points(Pos2 centre, float radius, float a, float b, std::uint32_t n,
                                       float phase, WobbleAmplitudes amplitudes);

// A short near-horizontal pencil stroke of half length h around x + x_offset, jittered
// vertically by at most 0.7: n + 1 points.
std::vector<Pos2> jitter_line_points(float x, float x_offset, float h, float y, std::uint32_t seed,
                                     std::uint32_t k, std::uint32_t n);

// A seeded hand-drawn line whose largest sideways offset is the amplitude; one point per 5 points
// of length, at least three (two end points when the line is shorter than 1).
std::vector<Pos2> wobbly_line(std::uint32_t seed, Pos2 from, Pos2 to, float amplitude);

// The first fraction f (0..1) of a wobbly line by point index, for a line that draws itself; a
// straight segment when the amplitude is not above 0.
std::vector<Pos2> partial_wobbly_line(Pos2 from, Pos2 to, float f, std::uint32_t seed,
                                      float amplitude);

struct DashPattern {
  float dash = 0, gap = 0;
};

// A wobbly ring of 160 segments per full turn from angle a to angle b, painted as one open
// polyline or cut into dashes.
void dashed_wobbly_ring(gui::Painter& painter, gui::Stroke stroke,
                        std::optional<DashPattern> dashes, std::uint32_t seed, Pos2 centre,
                        float radius, float a, float b);

// Segments of dashed_wobbly_ring for the turn from a to b.
std::uint32_t ring_segments(float a, float b);

}  // namespace quill::ui
