#pragma once
// The Leaderboard page and the player profile shown in its place. Both are drawn with the shared
// state's lock held, change nothing in it but the picture cache, and hand one action back to the
// page router.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/clock.h"
#include "gui/galley.h"
#include "gui/painter.h"
#include "gui/ui.h"
#include "records/theme.h"
#include "ui/pages/page.h"

namespace quill::ui {

inline constexpr gui::Color32 kHeartRed = gui::Color32::from_rgb(229, 72, 77);
// The heart red at alpha 64, premultiplied: a hovered heart not given yet.
inline constexpr gui::Color32 kFaintHeartRed =
    gui::Color32::from_rgba_premultiplied(57, 18, 19, 64);
inline constexpr gui::Color32 kFlame = gui::Color32::from_rgb(245, 124, 31);

// How often the worker refreshes a visible board, as the footer tells it.
inline constexpr unsigned kBoardRefreshSeconds = 15;

BoardAction draw_leaderboard(gui::Ui& ui, AppState& state, const Theme& theme, Instant now);
// None while no profile is open. `today` is the local date that "Today" means.
ProfileAction draw_player_profile(gui::Ui& ui, AppState& state, const Theme& theme, Day today);

// The picture paths of the rows in order, then that of the own row when there is one.
std::vector<std::optional<std::string>> board_picture_keys(const Leaderboard& board);

std::string board_status_line(const BoardState& board, Instant now);
// The first sentence of an error, cut to 60 characters.
std::string error_snippet(std::string_view text);
// "1st", "2nd", "3rd", "4th", "11th", "21st", ...
std::string ordinal(std::uint32_t n);
// The tooltip of a board row.
std::string board_row_tooltip(const Entry& entry);
// "Today", "Yesterday" or "Sat, 1 Mar".
std::string heart_day_label(Day day, Day today);

// A heart `size` points tall around the centre; without a fill only the outline.
void paint_heart(gui::Painter& painter, std::optional<gui::Color32> fill, gui::Color32 outline,
                 gui::Pos2 centre, float size);

}  // namespace quill::ui
