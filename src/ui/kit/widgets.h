#pragma once
// The program's own small widgets, drawn flat in the theme's colours, with ink outlines in the
// pencil-art and editorial styles and a pointing hand over everything clickable. Each is called
// once per frame by the page that shows it; only the switch's animation outlives the frame (kept
// by the toolkit).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gui/color.h"
#include "gui/galley.h"
#include "gui/painter.h"
#include "gui/response.h"
#include "gui/ui.h"
#include "records/theme.h"
#include "ui/kit/icons.h"

namespace quill::ui {

// Height of a switch row and of a slider row.
inline constexpr float kSwitchRowHeight = 34.0f;
inline constexpr float kSliderRowHeight = 24.0f;
// The slider's track is inset by the knob's radius at each end.
inline constexpr float kSliderInset = 9.0f;

// An icon that reacts to clicks over the caller's rectangle; no background of its own.
gui::Response icon_button(gui::Ui& ui, const gui::Rect& rect, Icon icon, const Theme& theme,
                          bool selected);

// A full-width row with the label at the left and a switch at the right; a click anywhere on it
// (or a keyboard activation) toggles `value`. Returns whether it toggled this frame.
bool switch_row(gui::Ui& ui, std::string_view label, bool& value, const Theme& theme);

// The value for a press at pointer x on a slider row from left to right: the inset track maps
// onto minimum..maximum, rounded half away from zero and saturated to 32 bits.
std::uint32_t slider_value_at(float pointer_x, float left, float right, std::uint32_t minimum,
                              std::uint32_t maximum);

struct SliderChange {
  // A drag ended or a click landed this frame: commit or preview on that, not on every change.
  bool committed = false;
  // A key moved the value this frame (see take_slider_keys); keys come in runs, so a preview
  // waits until they stop.
  bool keyed = false;
};

// A full-width slider that writes `value` on every frame it is pressed, and on its keys while
// it holds the keyboard (`page_step` for Page Up/Down).
SliderChange int_slider(gui::Ui& ui, std::uint32_t& value, std::uint32_t minimum,
                        std::uint32_t maximum, gui::Color32 fill, const Theme& theme,
                        std::uint32_t page_step = 5);

// Borderless text buttons: text, accent when hovered; or a faded focus tint, full when hovered.
gui::Response text_button(gui::Ui& ui, std::string_view label, const Theme& theme, float font_size);
gui::Response tinted_text_button(gui::Ui& ui, std::string_view label, const Theme& theme,
                                 float font_size);
// The room that text_button would take, left empty: a button that comes and goes keeps what
// follows it, and the scroll position, still.
void text_button_space(gui::Ui& ui, std::string_view label, float font_size);

// One line, never wrapped or cut, centred on the point; `letter_spacing` is added after each
// character.
void paint_centered_text(gui::Painter& painter, std::string_view text, const gui::FontId& font,
                         gui::Color32 color, gui::Pos2 centre, float letter_spacing);

// A 16-point heading on its own row, then 6 points of space.
void section_heading(gui::Ui& ui, std::string_view heading, const Theme& theme);

// A name or other text a person wrote, on one line, cut at the width and ended with "…" when it
// does not fit; laid out as written (gui::TextFormat::as_written).
std::shared_ptr<const gui::Galley> one_line_label(const gui::Painter& painter, std::string text,
                                                  const gui::FontId& font, gui::Color32 color,
                                                  float width);

}  // namespace quill::ui
