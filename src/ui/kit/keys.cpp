/*
 * Finds key presses by walking the frame's event list. take_timer_space builds on space_pressed
 * and then erases what it found, so a later space_pressed in the same frame returns false.
 */
#include "ui/kit/keys.h"

#include <vector>

namespace quill::ui {

namespace {

bool key_pressed_in_frame(const gui::Context& ctx, gui::Key key) {
  return ctx.input([key](const gui::InputState& input) {
    for (const auto& event : input.events) {
      if (const auto* k = std::get_if<gui::event::Key>(&event); k && k->pressed && k->key == key) {
        return true;
      }
    }
    return false;
  });
}

}  // namespace

bool space_pressed(const gui::Context& ctx) {
  return key_pressed_in_frame(ctx, gui::Key::Space);
}

bool take_timer_space(gui::Context& ctx) {
  // Returning before the erasure leaves a Space typed into a text field in the events.
  if (!space_pressed(ctx) || ctx.text_field_focused()) return false;
  ctx.input_mut([](gui::InputState& input) {
    std::erase_if(input.events, [](const gui::Event& event) {
      const auto* k = std::get_if<gui::event::Key>(&event);
      return k && k->pressed && k->key == gui::Key::Space;
    });
  });
  return true;
}

}  // namespace quill::ui
