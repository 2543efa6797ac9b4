#include "gui/window_icon.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <cstddef>
#include <vector>

namespace quill::gui {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
void set_x11_icon(Display* display, Window window, const RgbaImage& icon) {
  // One write: a window manager that reads the property between pieces finds it short, takes
  // it for no icon and puts a stand-in of its own there, which later pieces would follow.
  const std::size_t items = static_cast<std::size_t>(icon.width) * icon.height + 2;
  // Longer than one request may be (no BIG-REQUESTS): the server would refuse it, and Xlib ends
  // the process at the error. The window manager's stand-in does then.
  long max_units = XExtendedMaxRequestSize(display);
  if (max_units == 0) max_units = XMaxRequestSize(display);
  if (items + 8 > static_cast<unsigned long>(max_units)) return;  // with the request's header
  std::vector<long> data;
  data.reserve(items);
  data.push_back(icon.width);
  data.push_back(icon.height);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const auto p = icon.pixel(x, y);
      // ARGB, not premultiplied, as the property asks.
      data.push_back(static_cast<long>((static_cast<unsigned long>(p[3]) << 24) |
                                       (static_cast<unsigned long>(p[0]) << 16) |
                                       (static_cast<unsigned long>(p[1]) << 8) | p[2]));
    }
  }
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
  XFlush(display);
}
#endif

}  // namespace

void set_window_icon(SDL_Window* window, const RgbaImage& icon) {
  if (icon.empty()) return;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    set_x11_icon(info.info.x11.display, info.info.x11.window, icon);
    return;
  }
#endif
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.pixels.data()), icon.width,
                                         icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (s) {
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
  }
}

}  // namespace quill::gui
