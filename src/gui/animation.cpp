/*
 * Computes animated values from a stored start value, target and start time per id, so nothing
 * advances between calls. A change of target first freezes the value reached so far as the new
 * start. The caller must clear `animating` itself, since it is only ever set here; one flag can
 * thus gather many animations.
 */
#include "gui/animation.h"

#include <algorithm>
#include <cmath>

namespace quill::gui {
namespace {

float bool_value(float from, bool target, double elapsed, float duration) {
  float to = target ? 1.0f : 0.0f;
  if (!(duration > 0)) return to;
  float step = static_cast<float>(std::max(elapsed, 0.0) / duration);
  // The speed is fixed, so with a duration of 0.2 s a switch reversed at 0.25 needs only 0.05 s to
  // get back.
  return from < to ? std::min(from + step, to) : std::max(from - step, to);
}

float value_at(float from, float to, double elapsed, float duration) {
  // Returning `to` itself lets the exact comparison in animate_value end the animation without
  // rounding error.
  if (!(duration > 0) || elapsed >= duration) return to;
  float t = static_cast<float>(std::max(elapsed, 0.0) / duration);
  return from + (to - from) * t;
}

}  // namespace

float AnimationManager::animate_bool(Id id, bool target, float duration, double now,
                                     bool& animating) {
  auto [it, added] = bools_.try_emplace(id, BoolAnim{target, target ? 1.0f : 0.0f, now});
  BoolAnim& a = it->second;
  if (!added && a.target != target) {
    // Needs the old target and start time, so it must precede the two assignments below.
    a.from = bool_value(a.from, a.target, now - a.since, duration);
    a.target = target;
    a.since = now;
  }
  float v = bool_value(a.from, a.target, now - a.since, duration);
  if (v != (target ? 1.0f : 0.0f)) animating = true;
  return v;
}

float AnimationManager::animate_value(Id id, float target, float duration, double now,
                                      bool& animating) {
  auto [it, added] = values_.try_emplace(id, ValueAnim{target, target, now, duration});
  ValueAnim& a = it->second;
  if (!added && a.to != target) {
    a.from = value_at(a.from, a.to, now - a.since, a.duration);
    a.to = target;
    a.since = now;
    a.duration = duration;
  }
  // Uses the duration stored when the move began, so a different one passed meanwhile has no
  // effect on it.
  float v = value_at(a.from, a.to, now - a.since, a.duration);
  if (v != target) animating = true;
  return v;
}

}  // namespace quill::gui
