#pragma once
// The window shell: runs a Context in an SDL2 window. The window is borderless and of a fixed
// size (the program draws its own title bar); a frame is drawn only when input arrives or a
// repaint is asked for, so an idle window uses no processor time. Frames are painted by the
// Cairo renderer and presented through the window surface, so no GPU is needed (it runs under
// Xvfb and SDL's dummy video driver too).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/context.h"
#include "gui/image.h"

namespace quill::gui {

struct NativeOptions {
  // The window's title (the application name when empty).
  std::string title;
  // Size of the drawing area, in points.
  Vec2 inner_size{360, 480};
  bool resizable = false;
  // The window system's title bar and frame.
  bool decorations = false;
  std::optional<RgbaImage> icon;
  bool always_on_top = false;
  // Physical pixels per point; when absent, the environment variable QUILL_GUI_SCALE, else the
  // display's DPI / 96, else 1.
  std::optional<float> pixels_per_point;
  // Frames follow one another at most this often while something animates.
  float max_fps = 60;
  // SDL's off-screen and dummy video drivers draw where nobody can see: only a run that makes
  // pictures of its frames (screenshots, tests) may use them; otherwise no display is an error.
  bool allow_headless = false;
};

// Given to the application's creator once the window exists.
struct CreationContext {
  Context ctx;
  // The SDL_Window.
  void* native_window = nullptr;
};

// The application the shell drives.
class App {
 public:
  virtual ~App() = default;
  // Builds one frame.
  virtual void update(Context& ctx) = 0;
  // The colour the window is cleared to before a frame is painted.
  virtual Color32 clear_color() const { return Color32::kTransparent; }
  // Sees (and may change) each frame's input before the frame runs.
  virtual void raw_input_hook(Context& /*ctx*/, RawInput& /*input*/) {}
  // The window is closing.
  virtual void on_exit() {}
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

// Opens the window and runs the application on this thread until the window closes. Returns
// nothing after a normal close, or the description of why the window could not be opened.
std::optional<std::string> run_native(const std::string& app_name, NativeOptions options,
                                      AppCreator creator);

// The scales a window runs at, in physical pixels per point.
inline constexpr float kMinPixelsPerPoint = 0.5f;
inline constexpr float kMaxPixelsPerPoint = 8.0f;

// Pixels per point from the options, the environment and the display (see NativeOptions); always
// within the bounds above.
float choose_pixels_per_point(const NativeOptions& options, std::optional<float> display_dpi);

// The video drivers to try, in order, when SDL_VIDEODRIVER does not name one: only those whose
// display exists (probing Wayland without one prints an error of SDL's own), then the
// off-screen driver where that is allowed.
std::vector<std::string> video_driver_order(bool has_x_display, bool has_wayland_display,
                                            bool allow_headless);
// Whether a video driver shows nothing to anyone.
bool is_headless_video_driver(std::string_view driver);

}  // namespace quill::gui
