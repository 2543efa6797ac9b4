// The window icon on a real X server (Xvfb started by the test): the window system gets every
// pixel, in the property's ARGB order, however many bands of rows it took.
#include "gui/window_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scoped_env.h"

// Last: Xlib's macros (None, Bool, ...) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace quill::gui {
namespace {

// The window's _NET_WM_ICON as the window manager reads it.
std::vector<unsigned long> icon_property(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), 0,
                     1 << 20, False, XA_CARDINAL, &type, &format, &count, &after, &data);
  std::vector<unsigned long> out;
  if (data != nullptr && format == 32) {
    // Xlib hands 32-bit items back as longs, sign-extended: the low 32 bits are the item.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(items[i] & 0xFFFFFFFFul);
  }
  if (data != nullptr) XFree(data);
  return out;
}

TEST(WindowIconTest, XWindowGetsEveryPixelAsArgb) {
  if (!test::on_path("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  std::string display;
  test::Child xvfb = test::start_xvfb(display);
  ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
  test::ScopedEnv display_env("DISPLAY", display.c_str());
  test::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("icon", 0, 0, 40, 30, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();

  // 45 rows: more than one band, the last one short. Every pixel differs from its neighbours.
  RgbaImage icon(37, 45);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      std::uint8_t* p = &icon.pixels[(static_cast<std::size_t>(y) * 37 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x + y);
      p[3] = static_cast<std::uint8_t>(255 - y);
    }
  }
  set_window_icon(window, icon);

  const std::vector<unsigned long> prop = icon_property(window);
  ASSERT_EQ(prop.size(), 2u + 37u * 45u);
  EXPECT_EQ(prop[0], 37u);
  EXPECT_EQ(prop[1], 45u);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const auto p = icon.pixel(x, y);
      const unsigned long argb = (static_cast<unsigned long>(p[3]) << 24) |
                                 (static_cast<unsigned long>(p[0]) << 16) |
                                 (static_cast<unsigned long>(p[1]) << 8) | p[2];
      ASSERT_EQ(prop[2 + static_cast<std::size_t>(y) * 37 + x], argb) << x << "," << y;
    }
  }

  // An empty icon leaves the one set.
  set_window_icon(window, RgbaImage());
  EXPECT_EQ(icon_property(window).size(), 2u + 37u * 45u);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace quill::gui
