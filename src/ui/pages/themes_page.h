#pragma once
// The Themes page: the theme editor while there is a draft, else the gallery.
#include <optional>

#include "core/app_state.h"
#include "gui/ui.h"
#include "records/theme.h"
#include "ui/pages/page.h"

namespace quill::ui {

// `draft_slot` and `gallery_family` are what the page keeps between frames; `current` is the
// theme the frame is drawn with (the draft's while the editor is open).
void themes_page(gui::Ui& ui, std::optional<ThemeDraft>& draft_slot,
                 std::optional<ThemeCategory>& gallery_family, AppState& state,
                 const Theme& current);

}  // namespace quill::ui
