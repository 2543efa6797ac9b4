// The window shell on SDL's dummy video driver (no display needed), and the URL opener.
#include "gui/shell.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "gui/open_url.h"
#include "gui/ui.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace quill::gui {
namespace {

using test::ScopedEnv;

// Paints the window red, asks for a screenshot and closes once it has arrived.
class ScreenshotApp : public App {
 public:
  // Later frames without a screenshot event leave this as it is, so it also marks that the image
  // has arrived.
  std::shared_ptr<const RgbaImage> shot;
  int frames = 0;
  int frames_after_shot = 0;

  void update(Context& ctx) override {
    ++frames;
    Ui ui = Ui::root(ctx);
    // Painted in each frame, so the image is red whichever frame is captured.
    ui.painter().rect_filled(ui.max_rect(), {}, Color32::kRed);
    // The return type is spelled out because the two returns, a shared pointer and nullptr, would
    // not deduce to one type.
    auto image = ctx.input([](const InputState& in) -> std::shared_ptr<const RgbaImage> {
      for (const Event& e : in.events) {
        if (auto* s = std::get_if<event::Screenshot>(&e)) return s->image;
      }
      return nullptr;
    });
    if (image) shot = image;
    if (frames == 1) ctx.send_viewport_cmd(ViewportCommand::screenshot());
    // The counter only moves once there is an image, so this block runs in one frame only. The
    // close it ends with is what lets run_native return.
    if (shot && ++frames_after_shot == 1) {
      // Commands the dummy driver cannot carry out are harmless.
      ctx.send_viewport_cmd(ViewportCommand::window_level(WindowLevel::AlwaysOnTop));
      ctx.send_viewport_cmd(ViewportCommand::minimized(true));
      ctx.send_viewport_cmd(ViewportCommand::visible(false));
      ctx.send_viewport_cmd(ViewportCommand::focus());
      ctx.set_cursor_icon(CursorIcon::PointingHand);
      ctx.send_viewport_cmd(ViewportCommand::close());
    }
  }
};

TEST(ShellTest, DummyDriverRunsFramesAndDeliversTheScreenshot) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  // The second pass also starts the shell again in the same process after a complete run.
  for (float scale : {1.0f, 2.0f}) {
    NativeOptions options;
    // Without this the dummy driver is refused, as NormalRunRefusesDriversThatShowNothing checks.
    options.allow_headless = true;
    options.pixels_per_point = scale;
    options.icon = RgbaImage(16, 16);
    bool created = false;
    auto err = run_native("shell-test", options, [&](CreationContext& cc) {
      created = cc.native_window != nullptr;
      return std::make_unique<ScreenshotApp>();
    });
    // An empty result means a normal end. The message is streamed only when the assertion fails,
    // so *err is not read while empty.
    ASSERT_FALSE(err.has_value()) << *err;
    EXPECT_TRUE(created);
  }
}

TEST(ShellTest, ScreenshotShowsThePaintedFrameAtThePixelScale) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  std::shared_ptr<const RgbaImage> shot;
  NativeOptions options;
  options.allow_headless = true;
  options.pixels_per_point = 2;
  auto err = run_native("shell-test", options, [&](CreationContext&) {
    // The shell owns the app, so its members cannot be read after the run. on_exit copies the
    // image out through a pointer to the test's variable; inside it, shot is the inherited member.
    struct Keep : ScreenshotApp {
      std::shared_ptr<const RgbaImage>* out;
      void on_exit() override { *out = shot; }
    };
    auto a = std::make_unique<Keep>();
    a->out = &shot;
    return a;
  });
  ASSERT_FALSE(err.has_value()) << *err;
  ASSERT_NE(shot, nullptr);
  // At 2 pixels per point, 720 by 960 pixels make a window of 360 by 480 points.
  EXPECT_EQ(shot->width, 720);
  EXPECT_EQ(shot->height, 960);
  // This pixel is at point (350, 450). Had the fill ignored the scale, it would have stopped at
  // pixel (360, 480) and missed it.
  auto px = shot->pixel(700, 900);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[3], 255);
}

// Starts a thread that asks for repaints; closes after a few frames. Without a working wake-up
// the loop would wait for input forever.
class RepaintApp : public App {
 public:
  int frames = 0;
  std::thread worker;
  ~RepaintApp() override {
    // Destroying a thread that is still joinable ends the process through std::terminate.
    if (worker.joinable()) worker.join();
  }
  void update(Context& ctx) override {
    ++frames;
    if (frames == 1) {
      // The thread can outlive this call to update, so it holds a Context of its own instead of a
      // reference to the parameter.
      worker = std::thread([ctx]() mutable {
        for (int i = 0; i < 3; ++i) ctx.request_repaint();
      });
    } else if (frames >= 2) {
      ctx.send_viewport_cmd(ViewportCommand::close());
    }
  }
};

TEST(ShellTest, RepaintRequestFromAnotherThreadWakesTheLoop) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  int frames = 0;
  NativeOptions options;
  options.allow_headless = true;
  auto err = run_native("shell-test", options, [&](CreationContext&) {
    struct Counting : RepaintApp {
      int* out;
      void on_exit() override { *out = frames; }
    };
    auto a = std::make_unique<Counting>();
    a->out = &frames;
    return a;
  });
  ASSERT_FALSE(err.has_value()) << *err;
  // Only a lower bound is checked, as the number of frames depends on how the three requests fall
  // in time. The first frame starts the thread and the second is the earliest that can close.
  EXPECT_GE(frames, 2);
}

TEST(ShellTest, StartupFailureIsReportedWithADescription) {
  ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
  bool created = false;
  auto err = run_native("shell-test", {}, [&](CreationContext&) {
    created = true;
    // A null app will do here because startup must fail before the creator is called.
    return std::unique_ptr<App>();
  });
  ASSERT_TRUE(err.has_value());
  EXPECT_FALSE(err->empty());
  EXPECT_FALSE(created);
}

// Plays the window system: asks the window to close twice. The first request is turned into a
// hide (as a close-to-tray would), the second is let through.
class CloseRequestApp : public App {
 public:
  int requests = 0;
  int* out = nullptr;
  void update(Context& ctx) override {
    if (ctx.input([](const InputState& in) { return in.close_requested(); })) {
      ++requests;
      if (requests == 1) ctx.send_viewport_cmd(ViewportCommand::cancel_close());
    }
    // Ask again once the previous request has been settled.
    if (requests == asked) {
      ++asked;
      // Zeroed, so windowID stays 0: the test relies on the shell accepting a close event that
      // names no window. SDL copies the event into its queue, so a local is enough.
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      SDL_PushEvent(&e);
    }
  }
  void on_exit() override { *out = requests; }

 private:
  int asked = 0;
};

TEST(ShellTest, CloseFromTheWindowSystemIsTheApplicationsToRefuse) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  int requests = 0;
  NativeOptions options;
  options.allow_headless = true;
  auto err = run_native("shell-test", options, [&](CreationContext&) {
    auto a = std::make_unique<CloseRequestApp>();
    a->out = &requests;
    return a;
  });
  ASSERT_FALSE(err.has_value()) << *err;
  EXPECT_EQ(requests, 2);  // the first was refused, the second closed the window
}

TEST(ShellTest, NormalRunRefusesDriversThatShowNothing) {
  for (const char* name : {"dummy", "offscreen"}) {
    ScopedEnv driver("SDL_VIDEODRIVER", name);
    bool created = false;
    auto err = run_native("shell-test", {}, [&](CreationContext&) {
      created = true;
      return std::make_unique<ScreenshotApp>();
    });
    ASSERT_TRUE(err.has_value()) << name;
    // The wording is part of what is tested: the message must contain "no display".
    EXPECT_NE(err->find("no display"), std::string::npos) << *err;
    EXPECT_FALSE(created);
  }
  // With no driver named and no display at all, there is nothing to try.
  ScopedEnv no_driver("SDL_VIDEODRIVER", "");
  ScopedEnv no_x("DISPLAY", "");
  ScopedEnv no_wayland("WAYLAND_DISPLAY", "");
  auto err = run_native("shell-test", {}, [&](CreationContext&) {
    // ADD_FAILURE records the failure without returning, so the lambda can still hand back an app.
    ADD_FAILURE() << "a window was made";
    return std::make_unique<ScreenshotApp>();
  });
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->find("no display"), std::string::npos) << *err;
}

TEST(ShellTest, VideoDriversTriedAreThoseWhoseDisplayExists) {
  using V = std::vector<std::string>;
  struct Case {
    bool x, wayland, headless;
    V order;
  } cases[] = {
      {true, false, false, V{"x11"}},           {false, true, false, V{"wayland"}},
      {true, true, false, V{"x11", "wayland"}}, {false, false, false, V{}},
      {false, false, true, V{"offscreen"}},     {true, false, true, V{"x11", "offscreen"}},
  };
  // A real display comes first, x11 before wayland, and offscreen is added last only when headless
  // runs are allowed. With neither display nor permission the list is empty.
  for (const Case& c : cases) {
    EXPECT_EQ(video_driver_order(c.x, c.wayland, c.headless), c.order)
        << c.x << c.wayland << c.headless;
  }
  // dummy counts as headless although no case above offers it; it is used when named in the
  // environment.
  EXPECT_TRUE(is_headless_video_driver("dummy"));
  EXPECT_TRUE(is_headless_video_driver("offscreen"));
  EXPECT_FALSE(is_headless_video_driver("x11"));
}

TEST(ShellTest, PixelsPerPointFromOptionsEnvironmentOrDisplay) {
  NativeOptions o;
  {
    ScopedEnv env("QUILL_GUI_SCALE", "2");
    EXPECT_EQ(choose_pixels_per_point(o, std::nullopt), 2.0f);
    o.pixels_per_point = 1.5f;
    // An explicit option wins over both the environment's 2 and the display's 200 dots per inch.
    EXPECT_EQ(choose_pixels_per_point(o, 200.0f), 1.5f);
    o.pixels_per_point.reset();
  }
  {
    // A value that is not a number is passed over. The scale then comes from the display's density
    // over 96: 192 gives 2 and 144 gives 1.5, while 72 would give 0.75 and is raised to 1. An
    // unknown density also gives 1.
    ScopedEnv env("QUILL_GUI_SCALE", "zero");
    EXPECT_EQ(choose_pixels_per_point(o, std::nullopt), 1.0f);
    EXPECT_EQ(choose_pixels_per_point(o, 192.0f), 2.0f);
    EXPECT_EQ(choose_pixels_per_point(o, 144.0f), 1.5f);
    EXPECT_EQ(choose_pixels_per_point(o, 72.0f), 1.0f);
  }
}

TEST(OpenUrlTest, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  test::TempHome home;
  std::string out = home.home().string() + "/args.txt";
  std::string script = home.home().string() + "/record.sh";
  {
    // The inner block closes the stream, so the script is fully written before it is run.
    std::ofstream s(script);
    // The arguments go to a temporary file that is then renamed. The wait below checks only that
    // the file exists, so it must not appear half written.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" "
      << out << "\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // A shell would split this at the space, the & and the semicolon, and would run the touch.
  // Passed as one argument, it must come back as a single line and leave no file behind.
  std::string tricky =
      "https://example.org/a b?x=1&y=$(touch " + home.home().string() + "/pwned);z";
  ASSERT_TRUE(spawn_detached({script, tricky, "--second"}));
  // The child finishes on its own; wait for its file (not for a timer).
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), tricky + "\n--second\n");
  EXPECT_FALSE(std::filesystem::exists(home.home().string() + "/pwned"));
  // Although the child is detached, a program that cannot be started is still reported to the
  // caller.
  EXPECT_FALSE(spawn_detached({home.home().string() + "/no-such-program"}));
}

}  // namespace
}  // namespace quill::gui
