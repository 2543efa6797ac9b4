/*
 * Builds drafts for the theme editor, either a new one with a preset per style or a copy of a
 * custom theme, without writing to the config.
 */
#include "ui/theme_editor.h"

#include <array>
#include <string>
#include <vector>

#include "theme/catalogue.h"
#include "ui/app.h"

namespace quill::ui {

namespace {

bool catalogue_has(const std::vector<Theme>& themes, const std::string& name) {
  for (const Theme& t : themes) {
    if (t.name == name) return true;
  }
  return false;
}

}  // namespace

void new_theme_draft(std::optional<ThemeDraft>& slot, const Config& config) {
  const std::vector<Theme> themes = all_themes(config);
  std::string name = "My Theme";
  // Takes the first free number from 2 up: if My Theme and My Theme 2 exist, the name is My Theme
  // 3.
  for (unsigned n = 2; catalogue_has(themes, name); ++n) name = "My Theme " + std::to_string(n);

  const Theme active = active_theme(config);
  std::array<Theme, 4> presets;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const auto style = static_cast<ThemeStyle>(i);
    // The active theme replaces the default of its own style only.
    presets[i] = active.style == style ? active : default_theme_for_style(style);
    presets[i].name = name;
  }
  ThemeDraft draft;
  draft.theme = presets[0];
  draft.presets = presets;
  slot = std::move(draft);
}

// Drawn by the editor's own work, which replaces this.
void theme_editor(gui::Ui&, TimerApp&, AppState&, const Theme&) {}

ThemeDraft edit_theme_draft(const Theme& custom) {
  ThemeDraft draft;
  draft.theme = custom;
  // Keeps the original name even after draft.theme is renamed.
  draft.stored_name = custom.name;
  return draft;
}

}  // namespace quill::ui
