#pragma once
// Keys pressed in the current frame (auto-repeats count, releases and modifiers do not).
#include "gui/context.h"

namespace quill::ui {

bool space_pressed(const gui::Context& ctx);

// On the timer screen: whether this frame's Space starts or pauses the timer, that is, Space was
// pressed while no text field holds the keyboard. The presses are then taken out of the frame,
// so that a button that Tab gave the keyboard to does not act on them as well; ask before any
// widget is drawn.
bool take_timer_space(gui::Context& ctx);

}  // namespace quill::ui
