#pragma once
// The window's icon, handed to the window system without a copy kept in the process.
#include <SDL.h>

#include "gui/image.h"

namespace quill::gui {

// Sets the icon (straight RGBA). Call it before the window is shown: a window manager gives a
// window that has no icon when it maps its own stand-in. On X11 the pixels go straight into the
// window's _NET_WM_ICON property, in one write: SDL would keep a converted copy of its own for
// the life of the window (a megabyte for a 512 x 512 icon). Elsewhere SDL sets it.
void set_window_icon(SDL_Window* window, const RgbaImage& icon);

}  // namespace quill::gui
