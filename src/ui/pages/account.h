#pragma once
// The Account page: signing in to the program's server, waiting for a browser sign-in, and once
// signed in the profile, the sync switches, sign-out and account deletion. It only queues
// requests; the online client's answers come back through the state and show on later frames.
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "gui/color.h"
#include "gui/response.h"
#include "gui/ui.h"
#include "gui/widgets/text_edit.h"
#include "records/theme.h"
#include "ui/pages/page.h"

namespace quill::ui {

// The most characters a bio can hold.
inline constexpr std::size_t kBioMaxChars = 280;

// Runs with the state's lock held, inside the page's scroll area.
void account_page(gui::Ui& ui, AccountForm& form, AppState& state, const Theme& theme);

// A caption above a full-width single-line field; the field's output (`submitted`: Enter was
// typed in it). With `take_keyboard` the field takes the keyboard: a form that just opened.
gui::TextEditOutput labeled_text_field(gui::Ui& ui, std::string_view caption, std::string& text,
                                       bool masked, gui::Color32 caption_color,
                                       bool take_keyboard = false);

// A server address as the page shows it: no white space around, no trailing "/", no scheme.
std::string strip_url_scheme(std::string_view url);

}  // namespace quill::ui
