/*
 * Lets the draft slot alone choose what a frame shows, so filling or emptying it is what switches
 * between the editor and the gallery.
 */
#include "ui/pages/themes_page.h"

#include "ui/pages/theme_editor.h"
#include "ui/pages/theme_gallery.h"

namespace quill::ui {

void themes_page(gui::Ui& ui, std::optional<ThemeDraft>& draft_slot,
                 std::optional<ThemeCategory>& gallery_family, AppState& state,
                 const Theme& current) {
  if (draft_slot) {
    theme_editor(ui, draft_slot, gallery_family, state, current);
  } else {
    theme_gallery(ui, draft_slot, gallery_family, state, current);
  }
}

}  // namespace quill::ui
