#pragma once
// The app object that the window shell drives once per frame, and the per-frame pass that turns
// the shared state into the window.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "capture/capture_config.h"
#include "core/app_state.h"
#include "core/shared_state.h"
#include "gui/context.h"
#include "gui/shell.h"
#include "gui/style.h"
#include "gui/texture_store.h"
#include "records/config.h"
#include "records/theme.h"
#include "tray/tray_icon.h"
#include "ui/pages/page.h"
#include "ui/window_link.h"
#include "update/update_check.h"

namespace quill::ui {

// Tray menu choices handed from the tray's own thread to the frames on the main thread.
class TrayInbox {
 public:
  void push(TrayMenuId id);
  std::deque<TrayMenuId> take();

 private:
  std::mutex mutex_;
  std::deque<TrayMenuId> ids_;
};

struct TimerApp {
  bool window_view = false;  // the window can be hidden to the tray and shown again
  std::optional<ThemeDraft> theme_draft;
  std::optional<ThemeCategory> gallery_family;
  std::optional<gui::TextureHandle> about_icon;
  AccountForm account_form;
  Config saved_config;
  std::unique_ptr<TrayIcon> tray;
  std::shared_ptr<TrayInbox> tray_inbox = std::make_shared<TrayInbox>();
  std::optional<Theme> applied_theme;
  std::optional<CaptureConfig> capture;
  std::optional<Instant> confetti_start;
  std::uint64_t weeks_back = 0;
  bool scroll_to_goals = false;
  SharedState state;
  std::optional<Day> last_board_day;
  std::uint32_t last_board_rank = 0;
  bool page_open = false;
  Page page = Page::Timer;
  std::optional<bool> applied_always_on_top;

  explicit TimerApp(SharedState shared) : state(std::move(shared)) {}
};

// What `create_app` starts besides the app object; tests and capture leave parts out.
struct AppServices {
  bool tray = true;
  bool worker = true;
  // Starts the background update check (never in capture mode); empty for none, so that a
  // headless test does not reach the downloads address.
  std::function<void(SharedState, gui::Context)> update_checker = [](SharedState shared,
                                                                     gui::Context ctx) {
    spawn_update_checker(std::move(shared), window_repaint(std::move(ctx)));
  };
};

std::unique_ptr<TimerApp> create_app(gui::Context& ctx, bool has_native_window, SharedState shared,
                                     const AppServices& services = {});
void run_frame(TimerApp& app, gui::Context& ctx);
void update_ui(TimerApp& app, gui::Context& ctx);
// The same at a given moment (tests and repeatable captures).
void update_ui_at(TimerApp& app, gui::Context& ctx, Instant now, Day today);

// Capture mode: opens the page or scene that VANT_PAGE names.
void open_capture_page(TimerApp& app, AppState& state, std::string_view page, const EnvLookup& env,
                       Day today);
// The fourth of four off-screen passes of the frame, as an SVG document of 360 x 480.
std::string render_capture_svg(TimerApp& app);

// The toolkit visuals for a theme.
gui::Visuals theme_visuals(const Theme& theme);
void apply_style_constants(gui::Context& ctx);

// The shell's view of the app object.
class ShellApp final : public gui::App {
 public:
  explicit ShellApp(std::unique_ptr<TimerApp> app) : app_(std::move(app)) {}
  void update(gui::Context& ctx) override { run_frame(*app_, ctx); }
  gui::Color32 clear_color() const override { return gui::Color32::kTransparent; }
  TimerApp& app() { return *app_; }

 private:
  std::unique_ptr<TimerApp> app_;
};

}  // namespace quill::ui
