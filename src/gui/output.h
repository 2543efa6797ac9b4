#pragma once
// What one frame gives back to the platform: its shapes and its requests to the window system.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/geometry.h"
#include "gui/shape.h"
#include "gui/texture_store.h"

namespace quill::gui {

enum class CursorIcon : std::uint8_t {
  Default,
  None,
  PointingHand,
  Text,
  Crosshair,
  Move,
  Grab,
  Grabbing,
  NotAllowed,
  Wait,
  ResizeHorizontal,
  ResizeVertical,
};

struct OpenUrl {
  std::string url;
  // Open in a new browser tab where that applies.
  bool new_tab = false;
};

enum class WindowLevel : std::uint8_t { Normal, AlwaysOnTop };

// A request to the window that shows the context.
struct ViewportCommand {
  enum class Kind : std::uint8_t {
    Close,
    Minimized,
    StartDrag,
    WindowLevel,
    Visible,
    // Bring the window to the front and give it the keyboard.
    Focus,
    Title,
    // A picture of the next rendered frame, delivered as an input event.
    Screenshot,
    // Keeps the window open after the window system asked to close it this frame.
    CancelClose,
  };
  Kind kind = Kind::Close;
  bool flag = false;
  gui::WindowLevel level = gui::WindowLevel::Normal;
  std::string text;

  static ViewportCommand close() { return make(Kind::Close); }
  static ViewportCommand minimized(bool on) { return make(Kind::Minimized, on); }
  static ViewportCommand start_drag() { return make(Kind::StartDrag); }
  static ViewportCommand window_level(gui::WindowLevel l) {
    return make(Kind::WindowLevel, false, l);
  }
  static ViewportCommand visible(bool on) { return make(Kind::Visible, on); }
  static ViewportCommand focus() { return make(Kind::Focus); }
  static ViewportCommand title(std::string t) {
    return make(Kind::Title, false, gui::WindowLevel::Normal, std::move(t));
  }
  static ViewportCommand screenshot() { return make(Kind::Screenshot); }
  static ViewportCommand cancel_close() { return make(Kind::CancelClose); }
  static ViewportCommand make(Kind kind, bool flag = false,
                              gui::WindowLevel level = gui::WindowLevel::Normal,
                              std::string text = {}) {
    ViewportCommand c;
    c.kind = kind;
    c.flag = flag;
    c.level = level;
    c.text = std::move(text);
    return c;
  }
  friend bool operator==(const ViewportCommand&, const ViewportCommand&) = default;
};

struct PlatformOutput {
  CursorIcon cursor_icon = CursorIcon::Default;
  std::vector<OpenUrl> open_urls;
  // Text to put on the clipboard; empty: leave it alone.
  std::string copied_text;
};

struct FrameOutput {
  // Every shape of the frame in paint order, each with its clip rectangle.
  std::vector<ClippedShape> shapes;
  PlatformOutput platform_output;
  std::vector<ViewportCommand> viewport_commands;
  // Texture changes to make before painting these shapes (set) and after (free).
  TexturesDelta textures_delta;
  // When the next frame is wanted without new input: zero for at once, none for never.
  std::optional<std::chrono::duration<double>> repaint_after;
  Rect screen_rect;
  float pixels_per_point = 1.0f;
};

}  // namespace quill::gui
