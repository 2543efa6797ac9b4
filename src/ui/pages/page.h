#pragma once
// The window's pages and the page-local state that the app object keeps between frames.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/theme.h"

namespace quill::ui {

// The pages of the main window, in tab order.
enum class Page : std::uint8_t { Timer, Options, Themes, Activity, Leaderboard, Account, About };

// The theme gallery's families.
enum class ThemeCategory : std::uint8_t { Light, Dark, PencilArt, Sketch, Editorial };

std::string_view theme_category_label(ThemeCategory category);
ThemeCategory theme_category(const Theme& theme);

// The theme editor's working copy.
struct ThemeDraft {
  std::optional<std::uint8_t> picked_role;  // 0..8, the colour whose picker is open
  Theme theme;
  std::string hex_text;
  float hue = 0, saturation = 0, brightness = 0;
  std::optional<std::string> stored_name;  // none for a new theme
  // Its place in the stored custom themes: two may share a name (by a hand-edited config.json).
  std::optional<std::size_t> stored_position;
  std::optional<std::array<Theme, 4>> presets;
  std::optional<std::string> error;
  // Just opened by "+ New Theme": the name field takes the keyboard when it is first drawn.
  bool focus_name = false;
};

// The Account page's local state, kept for the whole run.
struct AccountForm {
  std::string email_input;
  std::string password_input;
  std::string signup_name_input;
  std::optional<std::string> name_edit;
  std::optional<std::string> bio_edit;
  bool creating_account = false;
  bool account_refreshed = false;
  bool confirm_delete = false;
  bool providers_requested = false;
  bool scroll_to_top = false;
  // A form just opened: its first field takes the keyboard when it is next drawn.
  bool focus_form = false;
  // The last sign-in was sent by Enter: its wait and its failure scroll into view.
  bool reveal_status = false;
};

// The one navigation result of the Leaderboard page and of a player profile per frame.
struct BoardAction {
  enum class Kind : std::uint8_t { None, Refresh, OpenAccount, Heart, OpenProfile };
  Kind kind = Kind::None;
  std::string player_id;
};
struct ProfileAction {
  enum class Kind : std::uint8_t { None, OpenAccount, OpenProfile };
  Kind kind = Kind::None;
  std::string player_id;
};

}  // namespace quill::ui
