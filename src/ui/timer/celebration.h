#pragma once
// The goal row of a break: the goal typed for the focus round just ended beside a tick box, and
// the short celebration once it is ticked off. Every step is a pure function of the seconds since
// the tick, so nothing is stored between frames and a given moment always draws the same picture.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/clock.h"
#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/id.h"
#include "gui/painter.h"
#include "records/day_key.h"
#include "records/theme.h"

namespace quill::gui {
class Ui;
}

namespace quill::ui {

using gui::Pos2;
using gui::Vec2;

// Moments of the celebration, in seconds after the tick.
inline constexpr float kCheckMarkEnd = 0.25f;
inline constexpr float kStrikeStart = 0.3f;
inline constexpr float kStrikeEnd = 0.85f;
inline constexpr float kRowFadeStart = 1.9f;
inline constexpr float kRowFadeEnd = 2.4f;
inline constexpr float kMessageStart = 2.35f;
inline constexpr float kMessageShown = 2.65f;
inline constexpr float kMessageFadeStart = 4.2f;
inline constexpr float kCelebrationEnd = 4.6f;

inline constexpr int kBurstParticles = 64;
inline constexpr std::uint32_t kBurstSeed = 0x51C37A2Du;

// Seconds from the tick to now (zero without a tick, and when now is earlier).
float celebration_time(std::optional<Instant> done_at, Instant now);

// x^2 (3 - 2x) after x is clamped to 0..1.
float smooth(float x);
// smooth((t - a) / (b - a)): 0 before a, 1 after b.
float ramp(float t, float a, float b);

// #22c55e on a dark surface, #16a34a on a light one.
gui::Color32 tick_green(const Theme& theme);

// "First goal of the day!" for 0 or 1 goals, "{n} goals done today!" from 2 on.
std::string goals_done_message(std::size_t goals_today);

// The check mark drawn up to time t, short leg first, complete at 0.25 s: the open polyline
// around the tick box's centre b; empty before it starts.
std::vector<Pos2> check_mark_points(Pos2 b, float t);

// The circle that widens from the tick box during the first half second.
struct ExpandingCircle {
  float radius = 0;
  float width = 0;
  float fade = 0;  // colour factor
};
std::optional<ExpandingCircle> expanding_circle(float t);

// One particle of the burst that is alive at time t.
struct BurstParticle {
  int index = 0;  // 0..63; picks the colour and the shape
  Pos2 pos;
  float size = 0;
  float turn = 0;  // angle of the shape
  float fade = 0;  // colour factor
};

// The particles alive at time t, in index order. Even ones start at the box centre b at
// 0.05 s; odd ones along the strike line from strike_from to strike_to while it is drawn.
std::vector<BurstParticle> burst_particles(float t, Pos2 b, Pos2 strike_from, Pos2 strike_to);

// Shape outlines of the particles.
std::vector<Pos2> strip_points(Pos2 p, float z, float turn);
std::vector<Pos2> lozenge_points(Pos2 p, float z, float turn);
std::vector<Pos2> triangle_points(Pos2 p, float z, float turn);
// m segments through p, each 2z long, turned by pi/m from one another.
std::vector<std::pair<Pos2, Pos2>> cross_segments(Pos2 p, float z, float turn, int m);

// Paints one particle in the style; the colour and the ink are faded by the particle's fade.
void paint_burst_particle(gui::Painter& painter, ThemeStyle style, const BurstParticle& particle,
                          const Theme& theme);

// The identity of the timer screen in its area; its widgets' identities are made from it and a
// key text ("play", "goal", "goal-tick", ...).
gui::Id timer_screen_id(const gui::Ui& ui);

// The goal row of a break (only drawn when the goal is not empty): tick box, goal text, check
// mark, strike, burst and the day's message; clears the goal 4.6 s after the tick. `painter` is
// a copy of the screen's painter; cx and top are the screen's horizontal centre and top edge;
// `now` is the screen's one clock reading for the frame and `today` the local date.
void draw_break_goal_row(gui::Ui& ui, gui::Painter painter, AppState& state, const Theme& theme,
                         float cx, float top, Instant now, Day today);

// Sets the tick `seconds` before now (a negative or NaN count as zero), so that the celebration
// shows that moment; clears it when so long ago cannot be told.
void hold_celebration_at(AppState& state, float seconds, Instant now);

// The confetti of a better rank on the board: 90 pieces falling over the screen for 2.8 s, fading
// during the last 30 %. One piece of a frame is a filled quadrilateral.
struct ConfettiPiece {
  std::size_t index;
  gui::Pos2 corners[4];
  gui::Color32 color;
};
std::vector<ConfettiPiece> confetti_pieces(const gui::Rect& rect, const Theme& theme, float t);
// Paints the confetti at t seconds after its start; false once it is over.
bool draw_confetti(gui::Painter& painter, const gui::Rect& rect, const Theme& theme, float t);

}  // namespace quill::ui
