/*
 * Tells whether Space or Enter went down during a frame by running one shared search over that
 * frame's input events.
 */
#include "ui/keys.h"

namespace quill::ui {

namespace {

bool key_pressed_in_frame(const gui::Context& ctx, gui::Key key) {
  return ctx.input([key](const gui::InputState& input) {
    for (const auto& event : input.events) {
      // get_if gives null for events of other kinds, so k is tested before it is read.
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
bool enter_pressed(const gui::Context& ctx) {
  return key_pressed_in_frame(ctx, gui::Key::Enter);
}

}  // namespace quill::ui
