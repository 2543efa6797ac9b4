#pragma once
// The theme editor: makes a new custom theme or changes one, in place of the gallery while the
// app object holds a draft.
#include <optional>

#include "core/app_state.h"
#include "gui/ui.h"
#include "records/config.h"
#include "records/theme.h"
#include "ui/pages/page.h"

namespace quill::ui {

// Opens the editor on a new theme, replacing any draft: the first free name of "My Theme",
// "My Theme 2", ...; one preset per drawing style (the active theme where it has that style).
void new_theme_draft(std::optional<ThemeDraft>& slot, const Config& config);
// A draft of a stored custom theme (Edit on its gallery card); `position` is its place in the
// config's custom themes.
ThemeDraft edit_theme_draft(const Theme& custom, std::size_t position);

// The picker's hue, saturation and brightness and the hex text from a colour.
void load_color_into_picker(ThemeDraft& draft, Color color);
// The opaque colour of a picker position.
Color hsv_color(float hue, float saturation, float brightness);

// The editor page of the draft in `draft_slot` (nothing without one); `current` is the theme the
// frame is drawn with (the draft's). Cancel or a save empties the slot and unfolds the active
// theme's family in `gallery_family`.
void theme_editor(gui::Ui& ui, std::optional<ThemeDraft>& draft_slot,
                  std::optional<ThemeCategory>& gallery_family, AppState& state,
                  const Theme& current);

}  // namespace quill::ui
