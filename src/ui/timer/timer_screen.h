#pragma once
// The timer screen, shown whenever no page is open: update banner, goal row, dial with the time
// left and the phase, play/pause between restart and skip, round counter, Reset and mute. Every
// element stands at a fixed offset from the top edge and the horizontal centre of its rectangle;
// the dial and several details follow the theme's drawing style. The screen keeps nothing
// between frames.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/clock.h"
#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/painter.h"
#include "gui/stroke.h"
#include "records/day_key.h"
#include "records/theme.h"

namespace quill::gui {
class Ui;
}

namespace quill::ui {

using gui::Pos2;
using gui::Vec2;

// ---- Values derived at the start of each frame ----

// Until the deadline while running (zero once it has passed), else the stored remainder.
Duration time_left(const AppState& state, Instant now);
// Whole seconds plus nanoseconds / 10^9, in a 32-bit float.
float seconds_f32(Duration d);
// Time left over the round length, at most 1: 1 when a round starts, 0 when it ends.
float round_progress(float left_seconds, float round_seconds);
// The time left the dial is drawn for at this many pixels per point. A long round moves the
// dial's ring by a small part of a pixel between frames: drawn for the time left rounded up to
// the step (half, quarter or tenth of a second) in which the ring moves at most a quarter of a
// pixel, most frames of a running timer draw what the last one drew and show nothing new. Whole
// seconds, and the half seconds at which the time text changes, fall on every step. A dial that
// moves faster than that is drawn for the exact time.
float dial_seconds_left(float left_seconds, float round_seconds, float pixels_per_point);
// The steps per second of that rounding; 0 when the dial is drawn for the exact time.
float dial_steps_per_second(float round_seconds, float pixels_per_point);
// How long after a frame drawn with `left` on the clock the time text or the dial next looks
// different while the time runs: the frame asks to be drawn again then, and no sooner. None once
// neither changes again before the round ends. A dial drawn for the exact time asks every tenth
// of a second.
std::optional<Duration> until_time_shows_change(Duration left, Duration round,
                                                float pixels_per_point);
// Where the part of the dial still to run begins; it runs clockwise from here to 12 o'clock.
float progress_start_angle(float p);

// "MM:SS" of the seconds rounded half away from zero (negative: 00:00); minutes grow past two
// digits.
std::string format_time_left(float seconds);

// A character of the time text and the slot it is centred in: 20 wide for ":", 31 for the rest,
// the run of slots centred on cx, so the figures never shift as they change.
struct TimeSlot {
  std::string character;
  float center_x = 0;
  float width = 0;
};
std::vector<TimeSlot> time_text_slots(std::string_view text, float cx);

// "FOCUS", "SHORT BREAK", "LONG BREAK"; in the editorial style "Focus", "Short break", ...
std::string phase_label_text(Phase phase, ThemeStyle style);

// "Round {} of {} · {} focus sessions today".
std::string round_counter_hover_text(std::uint32_t round, std::uint32_t rounds,
                                     std::uint32_t sessions_today);

// ---- The dial ----

inline constexpr float kDialRadius = 108.0f;

// The dial in the theme's style: track, progress arc from the start angle of p to 12 o'clock and
// the style's decorations, around `center`.
void paint_dial(gui::Painter& painter, const Theme& theme, Phase phase, Pos2 center, float p);

// ---- Pencil-art decorations: pure functions of their inputs ----

// Short hatching strokes from the inner radius out towards the outer one, every `step` radians
// from a0 to a1, each leaning by `tilt`.
void ink_strokes_along_arc(gui::Painter& painter, gui::Stroke stroke, std::uint32_t seed,
                           Pos2 center, float r_in, float r_out, float a0, float a1, float step,
                           float tilt);
// Two wobbly ink circles over each other, the second thinner.
void ink_double_ring(gui::Painter& painter, gui::Color32 color, std::uint32_t seed, Pos2 center,
                     float radius, float width);
// Five petals, a stem and a centre disc at q, turned by `rotation`.
void paint_flower(gui::Painter& painter, gui::Color32 fill, gui::Color32 ink, Pos2 q,
                  float rotation);
// Five pencil scribbles of about `width` centred on x, from y downwards.
void wavy_strokes(gui::Painter& painter, gui::Color32 color, std::uint32_t seed, float x, float y,
                  float width);

// ---- The screen ----

// Draws the screen into `rect` of the area and performs its actions on the state (held under the
// shared-state lock by the caller). `now` is the frame's one reading of the monotonic clock, so
// the dial, the time text and the celebration agree; `today` is the local date. `space` is what
// take_timer_space answered at the start of the frame.
void draw_timer_screen(gui::Ui& ui, const gui::Rect& rect, AppState& state, const Theme& theme,
                       Instant now, Day today, bool space);

}  // namespace quill::ui
