#include "gui/window_icon.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quill::gui {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Rows written per request: keeps the buffer small (format 32 items are longs, 8 bytes here).
constexpr int kRowsPerBand = 32;

void set_x11_icon(Display* display, Window window, const RgbaImage& icon) {
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  std::vector<long> band;
  band.reserve(static_cast<std::size_t>(icon.width) * kRowsPerBand + 2);
  band.push_back(icon.width);
  band.push_back(icon.height);
  int mode = PropModeReplace;
  for (int y0 = 0; y0 < icon.height; y0 += kRowsPerBand) {
    const int y1 = std::min(y0 + kRowsPerBand, icon.height);
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < icon.width; ++x) {
        const auto p = icon.pixel(x, y);
        // ARGB, not premultiplied, as the property asks.
        band.push_back(static_cast<long>((static_cast<unsigned long>(p[3]) << 24) |
                                         (static_cast<unsigned long>(p[0]) << 16) |
                                         (static_cast<unsigned long>(p[1]) << 8) | p[2]));
      }
    }
    XChangeProperty(display, window, property, XA_CARDINAL, 32, mode,
                    reinterpret_cast<const unsigned char*>(band.data()),
                    static_cast<int>(band.size()));
    mode = PropModeAppend;
    band.clear();
  }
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
