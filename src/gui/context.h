#pragma once
// The toolkit's context: runs one frame from its input and returns what to paint and what to ask
// of the window. A Context is a handle; copies share one state, which an internal lock guards, so
// repaint requests and textures may come from any thread. Frames themselves run on one thread at
// a time. The same context works with no window at all (tests, off-screen passes): its shapes do
// not depend on the platform.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "gui/font_definitions.h"
#include "gui/fonts.h"
#include "gui/id.h"
#include "gui/input.h"
#include "gui/input_state.h"
#include "gui/layers.h"
#include "gui/memory.h"
#include "gui/output.h"
#include "gui/painter.h"
#include "gui/sense.h"
#include "gui/style.h"
#include "gui/texture_store.h"

namespace quill::gui {

struct Response;
class Ui;
struct ContextImpl;

// A request to bring a rectangle of a scroll area's content into view.
struct ScrollTarget {
  Rect rect;
  // Where the rectangle should end up: top, centre or bottom; none for "just visible".
  std::optional<Align> align;
};

using RepaintCallback = std::function<void(std::chrono::duration<double> delay)>;

class Context {
 public:
  // A new context with state of its own (copy a Context to share its state).
  Context();

  // ---- Frames (the frame's thread) ----
  FrameOutput run(RawInput input, const std::function<void(Context&)>& run_ui);
  void begin_pass(RawInput input);
  FrameOutput end_pass();
  std::uint64_t frame_nr() const;

  // ---- Fonts and style ----
  std::shared_ptr<Fonts> fonts() const;
  void set_fonts(FontDefinitions definitions);
  std::shared_ptr<const Style> style() const;
  void set_style(Style style);
  void style_mut(const std::function<void(Style&)>& edit);
  void set_visuals(Visuals visuals);

  // ---- This frame's input ----
  template <class F>
  auto input(F&& f) const {
    std::lock_guard lock(mutex());
    return f(static_cast<const InputState&>(input_ref()));
  }
  template <class F>
  auto input_mut(F&& f) {
    std::lock_guard lock(mutex());
    return f(input_ref());
  }
  double time() const;
  Rect screen_rect() const;
  // The part of the screen left for content.
  Rect available_rect() const;
  float pixels_per_point() const;
  std::optional<Pos2> pointer_hover_pos() const;
  std::optional<Pos2> pointer_interact_pos() const;
  bool key_pressed(Key key) const;

  // ---- Memory ----
  template <class F>
  auto memory(F&& f) const {
    std::lock_guard lock(mutex());
    return f(static_cast<const Memory&>(memory_ref()));
  }
  template <class F>
  auto memory_mut(F&& f) {
    std::lock_guard lock(mutex());
    return f(memory_ref());
  }
  template <class T>
  std::optional<T> data_get(Id id) const {
    std::lock_guard lock(mutex());
    T* v = memory_ref().get<T>(id);
    return v ? std::optional<T>(*v) : std::nullopt;
  }
  template <class T>
  void data_insert(Id id, T value) {
    std::lock_guard lock(mutex());
    memory_ref().insert<T>(id, std::move(value));
  }
  std::optional<Id> focused() const;
  void request_focus(Id id);
  void surrender_focus(Id id);
  // The program hands the keyboard on to a widget it opened (a form's first field): the ring
  // shows there when the keyboard was in use, and the area around the widget scrolls to it.
  void move_focus(Id id);
  // A widget holds the keyboard and the user got there by keyboard, so its ring is drawn.
  bool focus_visible() const;
  // A widget holds the keyboard: typed keys are its, not the program's shortcuts.
  bool wants_keyboard_input() const;
  // The widget holding the keyboard is a text field: keys that are the program's shortcuts
  // elsewhere (Space) are typed into it instead.
  bool text_field_focused() const;
  // The pointer is over an interactive widget or one is being pressed.
  bool wants_pointer_input() const;

  // ---- Interaction and painting (the frame's thread) ----
  // Registers a widget for this frame and reports what happened to it. `clip` is the visible
  // region; only the part of `rect` inside it reacts.
  Response interact(const Rect& clip, LayerId layer, Id id, const Rect& rect, Sense sense,
                    bool enabled = true);
  Painter layer_painter(LayerId layer) const;
  // `for_focus`: asked for because the widget holds the keyboard, not because it is hovered.
  void add_tooltip(Id widget, LayerId layer, const Rect& rect, std::function<void(Ui&)> contents,
                   bool for_focus = false);
  void set_scroll_target(ScrollTarget target);
  std::optional<ScrollTarget> take_scroll_target();
  // Counts the scroll targets set so far: a scroll area takes only a target set while its own
  // content was drawn, never one of a widget outside it.
  std::uint64_t scroll_target_serial() const;

  // ---- Animation ----
  float animate_bool(Id id, bool value);
  float animate_bool_with_time(Id id, bool value, float duration);
  float animate_value(Id id, float value);
  float animate_value_with_time(Id id, float value, float duration);

  // ---- Output ----
  void set_cursor_icon(CursorIcon cursor);
  void open_url(OpenUrl url);
  void copy_text(std::string text);
  void send_viewport_cmd(ViewportCommand command);

  // ---- Any thread ----
  TextureHandle load_texture(std::string name, RgbaImage image, TextureOptions options);
  TextureHandle load_texture(std::string name, const ColorImage& image, TextureOptions options);
  std::shared_ptr<TextureStore> textures() const;
  void request_repaint();
  void request_repaint_after(std::chrono::duration<double> delay);
  // Called (outside the context's lock) for repaint requests that do not come from inside the
  // running frame; the window's event loop uses it to wake up.
  void set_request_repaint_callback(RepaintCallback callback);

  friend bool operator==(const Context& a, const Context& b) { return a.impl_ == b.impl_; }

 private:
  friend struct Response;
  // A handle to no context: what a default Response holds, so that making one costs nothing.
  struct NoState {};
  explicit Context(NoState) {}
  bool has_state() const { return impl_ != nullptr; }

  std::recursive_mutex& mutex() const;
  Memory& memory_ref() const;
  InputState& input_ref() const;

  std::shared_ptr<ContextImpl> impl_;
};

}  // namespace quill::gui
