#pragma once
// Keys pressed in the current frame (auto-repeats count, releases and modifiers do not).
#include "gui/context.h"

namespace quill::ui {

bool space_pressed(const gui::Context& ctx);
bool enter_pressed(const gui::Context& ctx);

}  // namespace quill::ui
