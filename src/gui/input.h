#pragma once
// What the platform hands the toolkit for one frame: the screen, the time and the events since
// the previous frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/geometry.h"
#include "gui/image.h"

namespace quill::gui {

enum class Key : std::uint8_t {
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  Escape,
  Tab,
  Backspace,
  Enter,
  Space,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  // The platform's command key (Ctrl on Linux).
  bool command = false;

  bool is_none() const { return !alt && !ctrl && !shift && !command; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };

namespace event {

// Positions are in points, relative to the screen rectangle's origin.
struct PointerMoved {
  Pos2 pos;
};
struct PointerButton {
  Pos2 pos;
  gui::PointerButton button = gui::PointerButton::Primary;
  bool pressed = false;
  Modifiers modifiers;
};
// The pointer left the window.
struct PointerGone {};
struct Key {
  gui::Key key = gui::Key::Escape;
  bool pressed = false;
  // An auto-repeated press while the key is held.
  bool repeat = false;
  Modifiers modifiers;
};
// Typed text (after the keyboard layout and any input method).
struct Text {
  std::string text;
};
// Scrolling, in points; positive y moves the content down (scrolling towards the top).
struct MouseWheel {
  Vec2 delta;
  Modifiers modifiers;
};
struct Copy {};
struct Cut {};
struct Paste {
  std::string text;
};
// The picture of a frame that a screenshot command asked for.
struct Screenshot {
  std::shared_ptr<const RgbaImage> image;
};
struct WindowFocused {
  bool focused = true;
};
// The window system asks the window to close (its frame's close button, Alt+F4, a taskbar's
// Close). The window closes after this frame unless the frame sends a cancel-close command.
struct CloseRequested {};

}  // namespace event

using Event =
    std::variant<event::PointerMoved, event::PointerButton, event::PointerGone, event::Key,
                 event::Text, event::MouseWheel, event::Copy, event::Cut, event::Paste,
                 event::Screenshot, event::WindowFocused, event::CloseRequested>;

struct RawInput {
  // The whole drawable area in points; the previous frame's when absent (a large square on the
  // first frame).
  std::optional<Rect> screen_rect;
  // Seconds since some fixed start; the previous time plus predicted_dt when absent.
  std::optional<double> time;
  // The interval expected until the next frame, in seconds.
  float predicted_dt = 1.0f / 60.0f;
  // Physical pixels per point of the display; the previous value when absent.
  std::optional<float> pixels_per_point;
  Modifiers modifiers;
  std::vector<Event> events;
  bool focused = true;
};

}  // namespace quill::gui
