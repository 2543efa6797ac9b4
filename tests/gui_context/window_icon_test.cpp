// The window icon on a real X server (Xvfb started by the test): the window system gets every
// pixel, in the property's ARGB order, and has all of it by the time the window is mapped.
#include "gui/window_icon.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/shell.h"

#include "support/child_process.h"
#include "support/scoped_env.h"

// Last: Xlib's macros (None, Bool, ...) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace quill::gui {
namespace {

// A window's _NET_WM_ICON as the window manager reads it.
std::vector<unsigned long> icon_property(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                     False, XA_CARDINAL, &type, &format, &count, &after, &data);
  std::vector<unsigned long> out;
  if (data != nullptr && format == 32) {
    // Xlib hands 32-bit items back as longs, sign-extended: the low 32 bits are the item.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(items[i] & 0xFFFFFFFFul);
  }
  if (data != nullptr) XFree(data);
  return out;
}

Window x11_window(SDL_Window* window, Display** display = nullptr) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  if (display != nullptr) *display = info.info.x11.display;
  return info.info.x11.window;
}

std::vector<unsigned long> icon_property(SDL_Window* window) {
  Display* display = nullptr;
  const Window w = x11_window(window, &display);
  return w == 0 ? std::vector<unsigned long>() : icon_property(display, w);
}

// Straight RGBA pixels that differ from their neighbours.
RgbaImage test_icon(int width, int height) {
  RgbaImage icon(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &icon.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x + y);
      p[3] = static_cast<std::uint8_t>(255 - y);
    }
  }
  return icon;
}

// A private X server of its own, which SDL's X11 driver talks to.
class WindowIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::on_path("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    xvfb_.emplace(test::start_xvfb(display));
    ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start";
    display_env_.emplace("DISPLAY", display.c_str());
  }

  std::string display;

 private:
  std::optional<test::Child> xvfb_;
  std::optional<test::ScopedEnv> display_env_;
  test::ScopedEnv driver_{"SDL_VIDEODRIVER", "x11"};
};

TEST_F(WindowIconTest, XWindowGetsEveryPixelAsArgb) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("icon", 0, 0, 40, 30, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();

  const RgbaImage icon = test_icon(37, 45);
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

// A window manager reads the icon when it is asked to map the window, and puts a stand-in of its
// own on a window that has none then. The shell's window has its whole icon by then: this test
// plays the window manager's part (openbox and its peers do the same read) and records what the
// map request finds.
TEST_F(WindowIconTest, ShellWindowHasItsWholeIconWhenMapped) {
  test::ScopedEnv scale("QUILL_GUI_SCALE", "1");

  Display* wm = XOpenDisplay(display.c_str());
  ASSERT_NE(wm, nullptr);
  XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask);
  XSync(wm, False);
  Window mapped = 0;
  std::vector<unsigned long> at_map;
  // Answers configure requests until the first map request, which it records and grants.
  std::thread manager([&] {
    for (;;) {
      // Gives up when the shell asks for nothing for a long while (it failed before the map).
      pollfd ready{ConnectionNumber(wm), POLLIN, 0};
      if (XPending(wm) == 0 && poll(&ready, 1, 20000) <= 0) return;
      XEvent e;
      XNextEvent(wm, &e);
      if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(wm, r.window, static_cast<unsigned>(r.value_mask), &c);
      } else if (e.type == MapRequest) {
        mapped = e.xmaprequest.window;
        at_map = icon_property(wm, mapped);
        XMapWindow(wm, mapped);
        XSync(wm, False);
        return;
      }
    }
  });

  const RgbaImage icon = test_icon(96, 100);  // more rows than an X request of 64 KB holds
  NativeOptions options;
  options.icon = icon;
  Window shown = 0;
  const auto result = run_native("icon test", options, [&](CreationContext& cc) {
    shown = x11_window(static_cast<SDL_Window*>(cc.native_window));
    return std::unique_ptr<App>();
  });
  manager.join();
  XCloseDisplay(wm);
  EXPECT_TRUE(result.has_value());  // no app: the run ends at once
  ASSERT_NE(shown, 0u);
  EXPECT_EQ(mapped, shown);
  ASSERT_EQ(at_map.size(), 2u + 96u * 100u) << "the icon was not all there when mapped";
  EXPECT_EQ(at_map[0], 96u);
  EXPECT_EQ(at_map[1], 100u);
  const auto p = icon.pixel(95, 99);
  EXPECT_EQ(at_map.back(), (static_cast<unsigned long>(p[3]) << 24) |
                               (static_cast<unsigned long>(p[0]) << 16) |
                               (static_cast<unsigned long>(p[1]) << 8) | p[2]);
}

}  // namespace
}  // namespace quill::gui
