#pragma once
// The About page: the program's icon, name and version, the update banner, the feedback address,
// the shortcuts and the way to the data folder.
#include <optional>
#include <string>

#include "core/app_state.h"
#include "gui/texture_store.h"
#include "gui/ui.h"
#include "records/theme.h"

namespace quill::ui {

// The address "Open Data Folder" opens; makes the data folder when it is missing.
std::string data_folder_url();
// The address the feedback button opens: a new message to the feedback address.
std::string feedback_mailto();

// Draws the page into the scroll area's content. `icon` is made from the embedded icon the first
// time and then kept by the caller for the rest of the run.
void about_page(gui::Ui& ui, std::optional<gui::TextureHandle>& icon, AppState& state,
                const Theme& theme);

}  // namespace quill::ui
