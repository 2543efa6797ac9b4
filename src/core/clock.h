#pragma once
// Instants of the monotonic clock, which stands still while the computer sleeps, and
// arithmetic on them that saturates instead of overflowing.
#include <chrono>
#include <cstdint>

namespace quill {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

inline Instant monotonic_now() {
  return std::chrono::steady_clock::now();
}

// later - earlier, or zero when `later` is not later.
inline Duration elapsed_between(Instant earlier, Instant later) {
  return later > earlier ? later - earlier : Duration::zero();
}

inline Duration add_saturating(Duration a, Duration b) {
  return a > Duration::max() - b ? Duration::max() : a + b;
}

inline Instant add_saturating(Instant at, Duration d) {
  return at.time_since_epoch() > Duration::max() - d ? Instant(Duration::max()) : at + d;
}

// Whole seconds of a non-negative duration.
inline std::uint64_t whole_seconds(Duration d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

}  // namespace quill
