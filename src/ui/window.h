#pragma once
// The main window: background, the program's own title bar, the timer screen or the open page
// with the tab row.
#include "core/app_state.h"
#include "gui/painter.h"
#include "gui/ui.h"
#include "records/theme.h"
#include "ui/app.h"

namespace quill::ui {

inline constexpr float kTitleBarHeight = 40.0f;
inline constexpr float kTabRowHeight = 46.0f;

void draw_main_window(TimerApp& app, const Theme& theme, AppState& state, gui::Ui& ui, Instant now,
                      Day today);
// The page body inside the scroll area; sets `go_to_account` when a page asks for it. `now` and
// `today` are the frame's monotonic instant and local date.
void draw_page(gui::Ui& ui, TimerApp& app, AppState& state, const Theme& theme, bool& go_to_account,
               Instant now, Day today);
// The title of the title bar for the app's page.
std::string window_title(const TimerApp& app, const AppState& state);

void open_active_theme_family(TimerApp& app, const Config& config);

}  // namespace quill::ui
