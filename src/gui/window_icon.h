#pragma once
// The window's icon, handed to the window system without a copy kept in the process.
#include <SDL.h>

#include "gui/image.h"

namespace quill::gui {

// Sets the icon (straight RGBA). On X11 the pixels go straight into the window's _NET_WM_ICON
// property a band of rows at a time: SDL would keep a converted copy of its own for the life of
// the window (a megabyte for a 512 x 512 icon). Elsewhere SDL sets it.
void set_window_icon(SDL_Window* window, const RgbaImage& icon);

}  // namespace quill::gui
