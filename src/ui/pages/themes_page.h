#pragma once
// The Themes page: the theme editor while the app object holds a draft, else the gallery.
#include "core/app_state.h"
#include "gui/ui.h"
#include "records/theme.h"

namespace quill::ui {

struct TimerApp;

// `current` is the theme the frame is drawn with (the draft's while the editor is open).
void themes_page(gui::Ui& ui, TimerApp& app, AppState& state, const Theme& current);

}  // namespace quill::ui
