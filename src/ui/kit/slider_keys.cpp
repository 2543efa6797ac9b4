/*
 * Folds the frame's slider keys into one value in a single pass: the predicate given to erase_if
 * both updates the running result and decides which events leave the list.
 */
#include "ui/kit/slider_keys.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace quill::ui {

std::optional<double> take_slider_keys(gui::Context& ctx, double value, double minimum,
                                       double maximum, SliderSteps steps) {
  std::optional<double> out;
  ctx.input_mut([&](gui::InputState& input) {
    std::erase_if(input.events, [&](const gui::Event& event) {
      const auto* k = std::get_if<gui::event::Key>(&event);
      if (!k || !k->pressed || !k->modifiers.is_none()) return false;
      // Each key goes on from the one before: from 10 with steps 1 and 5, Right then Page Up gives
      // 11, then 16.
      double v = out.value_or(value);
      switch (k->key) {
        case gui::Key::ArrowLeft:
        case gui::Key::ArrowDown:
          v -= steps.step;
          break;
        case gui::Key::ArrowRight:
        case gui::Key::ArrowUp:
          v += steps.step;
          break;
        case gui::Key::PageDown:
          v -= steps.page;
          break;
        case gui::Key::PageUp:
          v += steps.page;
          break;
        case gui::Key::Home:
          v = minimum;
          break;
        case gui::Key::End:
          v = maximum;
          break;
        default:
          return false;
      }
      // Set even when the value stays put, so a key pressed at an end is still taken. The clamp
      // needs minimum to be no greater than maximum.
      out = std::clamp(v, minimum, maximum);
      return true;
    });
  });
  return out;
}

}  // namespace quill::ui
