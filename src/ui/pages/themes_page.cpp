#include "ui/pages/themes_page.h"

#include "ui/app.h"
#include "ui/pages/theme_editor.h"
#include "ui/pages/theme_gallery.h"

namespace quill::ui {

void themes_page(gui::Ui& ui, TimerApp& app, AppState& state, const Theme& current) {
  if (app.theme_draft) {
    theme_editor(ui, app, state, current);
  } else {
    theme_gallery(ui, app, state, current);
  }
}

}  // namespace quill::ui
