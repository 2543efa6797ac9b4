#pragma once
// The keys a slider that holds the keyboard takes: Left/Down one step down, Right/Up one step up,
// Page Down/Up a larger step, Home/End the ends.
#include <optional>

#include "gui/context.h"

namespace quill::ui {

struct SliderSteps {
  double step = 1;
  double page = 5;
};

// The value this frame's slider keys lead to from `value`, kept within minimum..maximum; none
// when no such key was pressed. The keys are taken out of the frame, so that the page around the
// slider does not scroll on them as well.
std::optional<double> take_slider_keys(gui::Context& ctx, double value, double minimum,
                                       double maximum, SliderSteps steps);

}  // namespace quill::ui
