/*
 * Runs an application in one SDL window. run_native starts a video driver, picks the scale,
 * creates the window and gives it to a Shell, whose loop queues SDL events as toolkit events, runs
 * a frame when one is needed and shows the pixels that changed. A frame's output in turn sets when
 * the next one is due, and a repaint request made through the context comes back as an SDL event
 * by way of WakeUp. Teardown runs in reverse: application, Shell, window, video system.
 */
#include "gui/shell.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "gui/damage_renderer.h"
#include "gui/open_url.h"
#include "gui/render.h"
#include "gui/sdl_input.h"
#include "gui/window_icon.h"

namespace quill::gui {

// The sources are asked in order: the option, the environment variable, the display, then 1. An
// option or variable outside the allowed range is passed over, not clamped, so the next source
// decides.
float choose_pixels_per_point(const NativeOptions& options, std::optional<float> display_dpi) {
  auto sane = [](float s) {
    return std::isfinite(s) && s >= kMinPixelsPerPoint && s <= kMaxPixelsPerPoint;
  };
  if (options.pixels_per_point && sane(*options.pixels_per_point)) {
    return *options.pixels_per_point;
  }
  if (const char* env = std::getenv("QUILL_GUI_SCALE")) {
    char* end = nullptr;
    float s = std::strtof(env, &end);
    // The whole string must be a number: "1.5x" stops the parse at the x and is ignored, and an
    // empty string parses nothing at all.
    if (end != env && *end == '\0' && sane(s)) return s;
  }
  if (display_dpi && *display_dpi > 0) {
    // Quarter steps, never below 1: a display that reports a low DPI still gets full-size text.
    float s = std::round(*display_dpi / 96.0f * 4.0f) / 4.0f;
    // 110 dpi is 1.146 times 96, or 4.58 quarters, which rounds to 5 and gives 1.25. 72 dpi gives
    // 0.75 and is raised to 1.
    return std::clamp(s, 1.0f, 4.0f);
  }
  return 1.0f;
}

std::vector<std::string> video_driver_order(bool has_x_display, bool has_wayland_display,
                                            bool allow_headless) {
  std::vector<std::string> order;
  // The order is the order of trying: with both displays present X11 goes first, and the driver
  // that shows nothing comes last and only on request. The list may be empty.
  if (has_x_display) order.emplace_back("x11");
  if (has_wayland_display) order.emplace_back("wayland");
  if (allow_headless) order.emplace_back("offscreen");
  return order;
}

bool is_headless_video_driver(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy";
}

namespace {

using Clock = std::chrono::steady_clock;

// Lets threads wake the event loop until the loop has ended.
struct WakeUp {
  // Held over both the test of alive and the push, so once end() has returned no thread can still
  // be pushing into SDL while it shuts down.
  std::mutex mutex;
  bool alive = true;
  Uint32 event_type = 0;

  void push(std::chrono::duration<double> delay) {
    std::lock_guard lock(mutex);
    if (!alive) return;
    SDL_Event e{};
    e.type = event_type;
    // Negative delays count as none, and the upper bound of 1e9 ms fits the signed 32-bit code
    // field.
    double ms = std::clamp(delay.count() * 1000.0, 0.0, 1e9);
    // Rounded up because 0 means "a frame now": a delay of 0.2 ms becomes 1 and does not skip its
    // wait.
    e.user.code = static_cast<Sint32>(std::ceil(ms));
    SDL_PushEvent(&e);
  }
  void end() {
    std::lock_guard lock(mutex);
    alive = false;
  }
};

// Ties one window to the toolkit's context. The window is borrowed and must outlive the Shell,
// which itself frees only its cursors; SDL's window and event calls belong on the thread that
// started the video system.
class Shell {
 public:
  // The size is in points and ppp is pixels per point. A max_fps below 1 counts as 1, so the frame
  // interval cannot grow without bound; 60 gives about 16.7 ms.
  Shell(SDL_Window* window, float ppp, Vec2 size, float max_fps, std::shared_ptr<WakeUp> wake)
      : window_(window),
        ppp_(ppp),
        size_(size),
        frame_interval_(1.0 / std::max(max_fps, 1.0f)),
        wake_(std::move(wake)),
        start_(Clock::now()) {}

  // Needs the video system still running, so the Shell has to be destroyed before SDL is shut
  // down.
  ~Shell() {
    for (auto& [icon, cursor] : cursors_) SDL_FreeCursor(cursor);
  }

  Context ctx;

  void run(App& app) {
    bool need_frame = true;
    // Set an hour back so that the first frame is due at once.
    Clock::time_point last_frame = start_ - std::chrono::hours(1);
    while (running_) {
      SDL_Event e;
      if (!need_frame) {
        if (repaint_at_ != Clock::time_point::max()) {
          auto wait = std::chrono::ceil<std::chrono::milliseconds>(repaint_at_ - Clock::now());
          // Rounding up keeps the loop from waking just short of the deadline and spinning. The
          // cap, about 12 days, keeps the value within int; after a longer wait the loop simply
          // computes the rest again.
          int ms = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 1 << 30));
          if (SDL_WaitEventTimeout(&e, ms)) need_frame |= handle(e);
        } else if (SDL_WaitEvent(&e)) {
          need_frame |= handle(e);
        }
      } else {
        // Animation: no faster than the frame rate, but input is taken meanwhile.
        auto due = last_frame + std::chrono::duration_cast<Clock::duration>(frame_interval_);
        // The results of handle are dropped here because a frame is already due; the events still
        // queue up for it.
        while (Clock::now() < due && running_) {
          auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
          if (SDL_WaitEventTimeout(&e, static_cast<int>(std::max<std::int64_t>(wait.count(), 1)))) {
            handle(e);
          }
        }
      }
      while (SDL_PollEvent(&e)) need_frame |= handle(e);
      if (Clock::now() >= repaint_at_) need_frame = true;
      if (!running_ || !need_frame) continue;
      // Taken before the frame runs, so the time spent painting counts towards the interval.
      last_frame = Clock::now();
      need_frame = frame(app);
    }
  }

 private:
  // Takes one event; true when it needs a frame now.
  bool handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // Ends the run without asking the application, unlike a close of the window.
        running_ = false;
        return false;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            // The application decides, as for a close button of its own (it may hide instead).
            close_requested_ = true;
            // The returned true matters: the request is settled at the end of a frame, so one has
            // to run.
            events_.push_back(event::CloseRequested{});
            return true;
          case SDL_WINDOWEVENT_LEAVE:
            events_.push_back(event::PointerGone{});
            return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            events_.push_back(event::WindowFocused{true});
            return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            events_.push_back(event::WindowFocused{false});
            return true;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
            // The picture must be presented again, and after a resize painted again.
            damage_.invalidate();
            return true;
          default:
            return false;
        }
      case SDL_MOUSEMOTION:
        // While the window follows the pointer, the application sees no motion; the button's
        // release still reaches it.
        if (dragging_) {
          follow_drag();
          return false;
        }
        events_.push_back(event::PointerMoved{point(e.motion.x, e.motion.y)});
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool pressed = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) {
          left_down_ = pressed;
          if (pressed) {
            // Noted at every left press, because a frame can ask for a drag only after the press
            // has been handled. Screen coordinates are used since window coordinates shift as the
            // window moves.
            SDL_GetGlobalMouseState(&press_global_x_, &press_global_y_);
            SDL_GetWindowPosition(window_, &press_window_x_, &press_window_y_);
          } else if (dragging_) {
            dragging_ = false;
            SDL_CaptureMouse(SDL_FALSE);
          }
        }
        auto button = button_from_sdl(e.button.button);
        if (!button) return false;
        events_.push_back(event::PointerButton{point(e.button.x, e.button.y), *button, pressed,
                                               modifiers_from_sdl(SDL_GetModState())});
        return true;
      }
      case SDL_MOUSEWHEEL: {
        float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
        // SDL reports flipped scrolling with reversed signs, so turning them round gives one
        // meaning to both modes.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
        // One wheel notch scrolls 40 points; a fine wheel reporting 0.5 scrolls 20.
        constexpr float kPointsPerLine = 40;
        events_.push_back(event::MouseWheel{{dx * kPointsPerLine, dy * kPointsPerLine},
                                            modifiers_from_sdl(SDL_GetModState())});
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        bool pressed = e.type == SDL_KEYDOWN;
        Modifiers mods = modifiers_from_sdl(e.key.keysym.mod);
        auto key = key_from_sdl(e.key.keysym.sym);
        if (!key) return false;
        // The clipboard events go ahead of the key event, which is still sent. Ctrl with Alt is
        // left out because some systems report AltGr that way, and there it types characters.
        if (pressed && mods.ctrl && !mods.alt) {
          if (*key == Key::C) events_.push_back(event::Copy{});
          if (*key == Key::X) events_.push_back(event::Cut{});
          if (*key == Key::V) {
            // The returned text belongs to the caller and has to be released with SDL_free.
            if (char* clip = SDL_GetClipboardText()) {
              events_.push_back(event::Paste{clip});
              SDL_free(clip);
            }
          }
        }
        events_.push_back(event::Key{*key, pressed, e.key.repeat != 0, mods});
        return true;
      }
      case SDL_TEXTINPUT:
        events_.push_back(event::Text{e.text.text});
        return true;
      default:
        if (e.type == wake_->event_type) {
          // The delay counts from the moment the event is handled. Of several requests the
          // earliest deadline wins.
          auto at = Clock::now() + std::chrono::milliseconds(e.user.code);
          repaint_at_ = std::min(repaint_at_, at);
          // Only a zero delay needs a frame now; for the others the loop sleeps until repaint_at_.
          return e.user.code == 0;
        }
        return false;
    }
  }

  // From window pixels to points: at 1.5 pixels per point, pixel 300 is point 200.
  Pos2 point(int x, int y) const {
    return {static_cast<float>(x) / ppp_, static_cast<float>(y) / ppp_};
  }

  void follow_drag() {
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    // Works from the positions at the press and not from the last step, so rounding or lost events
    // do not add up. A window at 100 pressed at 150 moves to 120 when the pointer is at 170.
    SDL_SetWindowPosition(window_, press_window_x_ + gx - press_global_x_,
                          press_window_y_ + gy - press_global_y_);
  }

  // Runs and presents one frame; true when another is wanted at once.
  bool frame(App& app) {
    RawInput in;
    in.screen_rect = Rect::from_min_size({0, 0}, size_);
    in.time = std::chrono::duration<double>(Clock::now() - start_).count();
    in.predicted_dt = static_cast<float>(frame_interval_.count());
    in.pixels_per_point = ppp_;
    in.modifiers = modifiers_from_sdl(SDL_GetModState());
    in.focused = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    // Leaves the queue empty, so whatever is added during this frame, such as a finished
    // screenshot, goes to the next one.
    in.events = std::exchange(events_, {});
    app.raw_input_hook(ctx, in);
    // Cleared before the context runs, or a deadline that has just passed would ask for frames
    // without end. This frame's output sets a new one below.
    repaint_at_ = Clock::time_point::max();
    FrameOutput out = ctx.run(std::move(in), [&app](Context& c) { app.update(c); });

    // Shapes that name a replaced or freed texture look unchanged but paint differently.
    if (!out.textures_delta.set.empty()) damage_.invalidate();
    // Uploaded before painting, since the shapes of this very frame may use the new textures.
    for (const TextureUpload& t : out.textures_delta.set) renderer_.set_texture(t.id, *t.image);
    // The commands are carried out after presenting, but a screenshot has to be known while the
    // pixels are at hand, hence this first pass over them.
    bool want_screenshot = false;
    for (const ViewportCommand& c : out.viewport_commands) {
      want_screenshot |= c.kind == ViewportCommand::Kind::Screenshot;
    }
    present(std::move(out.shapes), app.clear_color(), want_screenshot);
    // Freed only after presenting, because this frame's shapes may still name these textures.
    if (!out.textures_delta.free.empty()) damage_.invalidate();
    for (TextureId id : out.textures_delta.free) renderer_.free_texture(id);

    bool close_cancelled = false;
    for (const ViewportCommand& c : out.viewport_commands) {
      close_cancelled |= c.kind == ViewportCommand::Kind::CancelClose;
      command(c);
    }
    // Decided after the whole list, as CancelClose may stand anywhere in it. The request is used
    // up either way; an explicit Close command is not undone by CancelClose.
    if (std::exchange(close_requested_, false) && !close_cancelled) running_ = false;
    apply_platform_output(out.platform_output);

    bool again = false;
    // No value means no wish for another frame, zero or less means at once, and anything above
    // sets a deadline. Even "at once" is held to the frame rate by the loop.
    if (out.repaint_after) {
      if (out.repaint_after->count() <= 0) {
        again = true;
      } else {
        auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(*out.repaint_after);
        repaint_at_ = std::min(repaint_at_, at);
      }
    }
    if (screenshot_) {
      // The picture reaches the application as input, so another frame must follow to deliver it.
      events_.push_back(event::Screenshot{std::move(screenshot_)});
      screenshot_.reset();
      again = true;
    }
    return again || !events_.empty();
  }

  // Paints the frame where it differs from the last one and shows only those pixels; a frame
  // that changed nothing is not shown at all.
  void present(std::vector<ClippedShape> shapes, Color32 clear, bool capture) {
    // Fetched anew for every frame: the surface belongs to SDL, and a resize makes the earlier one
    // invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const int w = surface->w, h = surface->h;
    const Uint32 format = surface->format->format;
    // Cairo's ARGB32 is SDL's ARGB8888 (and XRGB8888 shows it, ignoring alpha): paint straight
    // into the window's pixels when they have that layout.
    const bool direct = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    std::uint8_t* pixels = nullptr;
    int stride = 0;
    if (direct) {
      pixels = static_cast<std::uint8_t*>(surface->pixels);
      stride = surface->pitch;
    } else {
      stride = w * 4;
      // Kept between frames because only changed areas are painted; the rest of the buffer must
      // still hold the last picture.
      buffer_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
      pixels = buffer_.data();
    }
    const PaintedArea painted = damage_.paint(std::move(shapes), ppp_, pixels, w, h, stride, clear);
    // Copies the whole picture, not just the areas painted this time, while the pixels are still
    // locked.
    if (capture) screenshot_ = std::make_shared<RgbaImage>(as_shown(pixels, w, h, stride));
    std::vector<SDL_Rect> rects;
    if (painted.whole) {
      rects.push_back({0, 0, w, h});
    } else {
      // The painter's rectangles hold their edges, SDL's a corner and a size: x0 = 10 and x1 = 25
      // give a width of 15.
      for (const PixelRect& r : painted.rects)
        rects.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
    }
    if (!direct) {
      const int bytes_per_pixel = surface->format->BytesPerPixel;
      // Converts only what was painted. Source and target have their own row length and pixel
      // size, so each rectangle's start is worked out separately for the two.
      for (const SDL_Rect& r : rects) {
        SDL_ConvertPixels(
            r.w, r.h, SDL_PIXELFORMAT_ARGB8888,
            pixels + static_cast<std::ptrdiff_t>(r.y) * stride + r.x * 4, stride, format,
            static_cast<std::uint8_t*>(surface->pixels) +
                static_cast<std::ptrdiff_t>(r.y) * surface->pitch + r.x * bytes_per_pixel,
            surface->pitch);
      }
    }
    // Unlocked before the update, which SDL does not allow on a locked surface.
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!rects.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
  }

  // The picture as the window shows it: premultiplied colour over black, opaque.
  static RgbaImage as_shown(const std::uint8_t* argb, int w, int h, int stride) {
    RgbaImage img(w, h);
    for (int y = 0; y < h; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(argb + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < w; ++x) {
        // Each pixel is one 32-bit word with alpha on top, then red, green and blue. Over black a
        // premultiplied colour is already the final one, so 0x80808080 becomes 128, 128, 128 with
        // alpha set to 255.
        std::uint32_t p = row[x];
        std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                         static_cast<std::size_t>(x)) *
                        4;
        img.pixels[i] = static_cast<std::uint8_t>(p >> 16);
        img.pixels[i + 1] = static_cast<std::uint8_t>(p >> 8);
        img.pixels[i + 2] = static_cast<std::uint8_t>(p);
        img.pixels[i + 3] = 255;
      }
    }
    return img;
  }

  void command(const ViewportCommand& c) {
    switch (c.kind) {
      case ViewportCommand::Kind::Close:
        running_ = false;
        break;
      case ViewportCommand::Kind::Minimized:
        if (c.flag) {
          SDL_MinimizeWindow(window_);
        } else {
          SDL_RestoreWindow(window_);
        }
        break;
      case ViewportCommand::Kind::StartDrag:
        // SDL cannot hand a borderless window to the window manager for moving: the window
        // follows the pointer itself while the button that started the drag is held.
        if (left_down_ && !dragging_) {
          dragging_ = true;
          // Capturing the mouse keeps motion and the release coming when the pointer leaves the
          // window; without it a fast drag could lose the window.
          SDL_CaptureMouse(SDL_TRUE);
          follow_drag();
        }
        break;
      case ViewportCommand::Kind::WindowLevel:
        SDL_SetWindowAlwaysOnTop(window_,
                                 c.level == WindowLevel::AlwaysOnTop ? SDL_TRUE : SDL_FALSE);
        break;
      case ViewportCommand::Kind::Visible:
        if (c.flag) {
          SDL_ShowWindow(window_);
        } else {
          SDL_HideWindow(window_);
        }
        break;
      case ViewportCommand::Kind::Focus:
        // A hidden window has to be shown before it can be raised.
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        break;
      case ViewportCommand::Kind::Title:
        SDL_SetWindowTitle(window_, c.text.c_str());
        break;
      case ViewportCommand::Kind::Screenshot:
        break;  // taken while presenting
      case ViewportCommand::Kind::CancelClose:
        break;  // settled after the frame
    }
  }

  void apply_platform_output(const PlatformOutput& p) {
    // SDL is called only when the icon changes, not in every frame.
    if (p.cursor_icon != cursor_) {
      cursor_ = p.cursor_icon;
      if (cursor_ == CursorIcon::None) {
        SDL_ShowCursor(SDL_DISABLE);
      } else {
        SDL_ShowCursor(SDL_ENABLE);
        // A reference into the map: each system cursor is created on first use and kept until the
        // destructor. One that could not be created stays null and is tried again the next time
        // its icon is chosen.
        SDL_Cursor*& cur = cursors_[cursor_];
        if (!cur) cur = SDL_CreateSystemCursor(sdl_cursor(cursor_));
        if (cur) SDL_SetCursor(cur);
      }
    }
    // Empty text means nothing was copied, so the clipboard keeps its content.
    if (!p.copied_text.empty()) SDL_SetClipboardText(p.copied_text.c_str());
    // A failure to open shows nothing.
    for (const OpenUrl& u : p.open_urls) open_url_with_system(u.url);
  }

  SDL_Window* window_;
  float ppp_;
  Vec2 size_;
  std::chrono::duration<double> frame_interval_;
  std::shared_ptr<WakeUp> wake_;
  Clock::time_point start_;
  // The largest time point stands for "no deadline"; the loop then waits for an event without a
  // timeout.
  Clock::time_point repaint_at_ = Clock::time_point::max();
  bool running_ = true;
  // The window system asked to close; the next frame's commands settle it.
  bool close_requested_ = false;
  std::vector<Event> events_;
  Renderer renderer_;
  // Holds on to renderer_, so it must stay declared after it: members are built in order and
  // destroyed in reverse.
  DamageRenderer damage_{renderer_};
  // The picture when the window's own pixel layout cannot be painted into directly.
  std::vector<std::uint8_t> buffer_;
  std::shared_ptr<const RgbaImage> screenshot_;
  CursorIcon cursor_ = CursorIcon::Default;
  std::map<CursorIcon, SDL_Cursor*> cursors_;
  bool left_down_ = false;
  bool dragging_ = false;
  int press_global_x_ = 0, press_global_y_ = 0;
  int press_window_x_ = 0, press_window_y_ = 0;
};

std::string sdl_error(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

// A variable that is set but empty counts as not set.
bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Starts SDL's video on a driver that can work here; the error's description otherwise.
std::optional<std::string> start_video(bool allow_headless) {
  if (env_set("SDL_VIDEODRIVER")) {
    // The user's choice: SDL reads it itself.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return sdl_error("cannot start the video system");
  } else {
    std::vector<std::string> order =
        video_driver_order(env_set("DISPLAY"), env_set("WAYLAND_DISPLAY"), allow_headless);
    if (order.empty()) {
      return std::string(
          "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
          "is set)");
    }
    std::string failures;
    bool started = false;
    for (const std::string& driver : order) {
      // The hint names one driver at a time, so each failure can be reported with its own reason.
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        started = true;
        break;
      }
      failures += (failures.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    // Reset after success as well as failure, so that a later start of SDL's video is not tied to
    // the last driver tried.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!started) return "cannot start the video system (" + failures + ")";
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // Catches a driver chosen through SDL_VIDEODRIVER that starts well but shows nothing.
  if (!allow_headless && driver != nullptr && is_headless_video_driver(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return std::string("no display to open the window on (the video driver \"") + driver +
           "\" shows nothing)";
  }
  return std::nullopt;
}

}  // namespace

// Blocks until the application ends and returns nullopt then, or a description of what kept it
// from starting. From the moment the video system runs, each way out has to shut it down again.
std::optional<std::string> run_native(const std::string& app_name, NativeOptions options,
                                      AppCreator creator) {
  // The window surface would otherwise sit on an accelerated renderer (Mesa and LLVM loaded).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Keeps SDL from asking an X11 window manager to stop compositing because of this window.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The first click on an inactive window also reaches the widget under it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, app_name.c_str());
  // A close from the window system reaches the application as input, not as the end of the run.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The hints come before this because SDL reads them while starting the video system or creating
  // the window.
  if (auto error = start_video(options.allow_headless)) return error;
  auto wake = std::make_shared<WakeUp>();
  wake->event_type = SDL_RegisterEvents(1);
  if (wake->event_type == static_cast<Uint32>(-1)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return sdl_error("cannot register the repaint event");
  }

  float dpi = 0;
  std::optional<float> display_dpi;
  // Asks for the horizontal DPI of the first display. On failure the value stays empty and the
  // scale falls back to 1 unless an option or the environment sets it.
  if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0 && dpi > 0) display_dpi = dpi;
  const float ppp = choose_pixels_per_point(options, display_dpi);
  // The requested size is in points and SDL gets pixels: 800 by 600 at 1.25 opens as 1000 by 750.
  const int w = static_cast<int>(std::lround(options.inner_size.x * ppp));
  const int h = static_cast<int>(std::lround(options.inner_size.y * ppp));
  // Shown once its icon is set.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!options.decorations) flags |= SDL_WINDOW_BORDERLESS;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  const std::string title = options.title.empty() ? app_name : options.title;
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window) {
    // Read before the shutdown, whose own calls could replace SDL's last error.
    std::string err = sdl_error("cannot create the window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return err;
  }
  if (options.icon && !options.icon->empty()) {
    set_window_icon(window, *options.icon);
    // The window system holds its own copy now: a 512 x 512 icon is a megabyte kept for nothing.
    options.icon.reset();
  }
  SDL_ShowWindow(window);
  // Typed characters arrive as SDL_TEXTINPUT events, which SDL sends only while text input is on.
  SDL_StartTextInput();

  std::optional<std::string> error;
  {
    // The inner scope destroys the application first, then the Shell, and both before the window
    // they use.
    Shell shell(window, ppp, options.inner_size, options.max_fps, wake);
    // The callback holds its own share of WakeUp, so a thread that is just calling it does not
    // depend on the Shell's lifetime.
    shell.ctx.set_request_repaint_callback(
        [wake](std::chrono::duration<double> delay) { wake->push(delay); });
    CreationContext cc{shell.ctx, window};
    std::unique_ptr<App> app = creator(cc);
    if (app) {
      shell.run(*app);
      // Runs while the window and the context still exist, so the application can use them for its
      // last work.
      app->on_exit();
    }
    // From here on, late repaint requests from other threads are dropped, which has to be so
    // before SDL goes down.
    wake->end();
    shell.ctx.set_request_repaint_callback({});
    if (!app) error = "the application could not be created";
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return error;
}

}  // namespace quill::gui
