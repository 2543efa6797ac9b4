#pragma once
// The theme gallery: the catalogue grouped into five collapsible families, one card per theme of
// the open family, a click to make a theme active, Edit and Delete on the user's own themes and a
// button that starts a new one.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "gui/ui.h"
#include "records/theme.h"
#include "ui/pages/page.h"

namespace quill::ui {

// The families in the order the gallery shows them.
inline constexpr std::array<ThemeCategory, 5> kFamilyDisplayOrder = {
    ThemeCategory::PencilArt, ThemeCategory::Editorial, ThemeCategory::Sketch, ThemeCategory::Light,
    ThemeCategory::Dark};

// The theme the gallery falls back to when the active custom theme is deleted.
inline constexpr std::string_view kFallbackThemeName = "Sky Sketch";

// The family's members with their catalogue indexes, in catalogue order.
std::vector<std::pair<std::size_t, Theme>> themes_in_category(const std::vector<Theme>& catalogue,
                                                              ThemeCategory category);

// Removes every theme whose name equals `name` byte for byte; the rest keep their order.
void remove_theme_named(std::vector<Theme>& themes, std::string_view name);

// The gallery body; `current` is the theme the frame is drawn with. New Theme and Edit put a draft
// in `draft_slot`; `gallery_family` is the unfolded family.
void theme_gallery(gui::Ui& ui, std::optional<ThemeDraft>& draft_slot,
                   std::optional<ThemeCategory>& gallery_family, AppState& state,
                   const Theme& current);

}  // namespace quill::ui
