#pragma once
// Translation of SDL2's keyboard and mouse vocabulary into the toolkit's.
#include <SDL.h>

#include <optional>

#include "gui/input.h"
#include "gui/output.h"

namespace quill::gui {

std::optional<Key> key_from_sdl(SDL_Keycode code);
Modifiers modifiers_from_sdl(Uint16 mod);
std::optional<PointerButton> button_from_sdl(Uint8 button);
SDL_SystemCursor sdl_cursor(CursorIcon icon);

}  // namespace quill::gui
