#pragma once
// The Timer and Options pages: both edit the live settings inside the shared state directly and
// save nothing themselves (the app object saves a changed config and applies new durations).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "gui/color.h"
#include "gui/ui.h"
#include "records/theme.h"

namespace quill::ui {

// The three durations and the number of rounds, then "Reset Defaults".
void timer_settings_page(gui::Ui& ui, AppState& state, const Theme& theme);

// One row of the Timer page: the title, a pill with the value ("25:00" for minutes, the bare
// number otherwise) and a 1..maximum slider on `value` in `color`.
void setting_slider_row(gui::Ui& ui, const Theme& theme, std::string_view title,
                        std::uint32_t& value, std::uint32_t maximum, bool minutes,
                        gui::Color32 color);

// The text of a Timer-page pill.
std::string setting_value_text(std::uint32_t value, bool minutes);

// The volume as a whole percentage: halves away from zero, negatives and NaN as 0.
std::uint32_t volume_percent(float volume);

// Window, sound, notification and tray switches and the volume slider.
void options_page(gui::Ui& ui, AppState& state, const Theme& theme);

}  // namespace quill::ui
