#pragma once
// Values that move towards their targets over time, keyed by id. They are functions of the
// frame's time, not stepped per frame, so two runs with the same times agree.
#include <unordered_map>

#include "gui/id.h"

namespace quill::gui {

class AnimationManager {
 public:
  // 0 for false, 1 for true; a change moves at a steady speed that crosses the whole range in
  // `duration` seconds. The first value seen for an id is not animated. `animating` is set
  // while the value has not reached its target.
  float animate_bool(Id id, bool target, float duration, double now, bool& animating);
  // A change of target moves from the current value to the new target in `duration` seconds.
  float animate_value(Id id, float target, float duration, double now, bool& animating);

 private:
  struct BoolAnim {
    bool target = false;
    float from = 0;
    double since = 0;
  };
  struct ValueAnim {
    float from = 0;
    float to = 0;
    double since = 0;
    float duration = 0;
  };
  std::unordered_map<Id, BoolAnim> bools_;
  std::unordered_map<Id, ValueAnim> values_;
};

}  // namespace quill::gui
