/*
 * Draws the timer screen for one frame and turns clicks on it into changes of the application
 * state. A frame first derives the time left, the round length and the progress p from the state
 * and one clock reading; p then drives a dial painter chosen by the theme's style, while the
 * digits use the exact time. Buttons act in the order they are laid out, so a change is seen by
 * what is drawn after it, and another frame is requested for the rest. A running timer asks for
 * its next frame when the digits or the ring will look different.
 */
#include "ui/timer/timer_screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <variant>

#include "core/timer.h"
#include "gui/context.h"
#include "gui/galley.h"
#include "gui/response.h"
#include "gui/shape.h"
#include "gui/ui.h"
#include "gui/widgets/text_edit.h"
#include "ui/kit/colors.h"
#include "ui/kit/fonts.h"
#include "ui/kit/geometry.h"
#include "ui/kit/icons.h"
#include "ui/kit/update_banner.h"
#include "ui/kit/widgets.h"
#include "ui/timer/celebration.h"

namespace quill::ui {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Angles grow clockwise because y points down on the screen: -pi/2 is straight up, 0 is three
// o'clock and pi/2 is six.
constexpr float kTwelveOClock = -kPi / 2.0f;
// 12 o'clock again, one turn on: the end of the part still to run.
constexpr float kTwelveOClockEnd = 3.0f * kPi / 2.0f;

// Fixed offsets of the elements from the screen's top edge.
constexpr float kBannerY = 49.0f;
constexpr float kGoalFieldY = 71.0f;
// Half of the 304-point goal field: both the rectangle and the text edit's desired width are built
// from this, so the two stay in step.
constexpr float kGoalRowHalfWidth = 152.0f;
// Room inside the goal field on either side of its text.
constexpr float kGoalTextPadding = 6.0f;
constexpr float kDialY = 218.0f;
constexpr float kControlsY = 378.0f;
// Distance of the outer columns from the centre line: restart and the round counter stand on the
// left, skip and mute on the right.
constexpr float kSideButtonX = 60.0f;
constexpr float kLowerRowY = 438.0f;
constexpr float kRoundCounterBottom = 446.0f;

constexpr std::size_t kGoalCharLimit = 80;

// Focus leaves the switch and takes the last return, which also serves a value outside the three
// phases.
gui::Color32 phase_color(const Theme& theme, Phase phase) {
  switch (phase) {
    case Phase::ShortBreak:
      return to_color32(theme.short_break);
    case Phase::LongBreak:
      return to_color32(theme.long_break);
    case Phase::Focus:
      break;
  }
  return to_color32(theme.focus);
}

// A full circle of the dial: 180 segments from 12 o'clock round, closed, without the repeated
// last point.
std::vector<Pos2> full_circle_points(Pos2 center) {
  std::vector<Pos2> points = arc_points(center, kDialRadius, 1.0f, 180);
  // A closed line joins its last point to its first by itself, so keeping the repeat would add a
  // segment of no length there.
  points.pop_back();
  return points;
}

void paint_full_circle(gui::Painter& painter, Pos2 center, gui::Stroke stroke) {
  painter.add(gui::Shape::closed_line(full_circle_points(center), stroke));
}

// The progress arc: closed at p = 1, an open polyline below, nothing at p = 0.
void paint_progress_arc(gui::Painter& painter, Pos2 center, float p, gui::Stroke stroke) {
  // Written as a negation so that NaN is turned away too, since p > 0 is false for it.
  if (!(p > 0.0f)) return;
  // The full ring goes through the closed shape, so no two line ends meet at 12 o'clock.
  if (p >= 1.0f) {
    paint_full_circle(painter, center, stroke);
    return;
  }
  // One segment for every two degrees begun, the density of the full circle: p = 0.25 gives 45 and
  // p = 0.001 gives 1.
  const auto n = static_cast<std::uint32_t>(std::max(std::ceil(180.0f * p), 1.0f));
  painter.line(arc_points(center, kDialRadius, p, n), stroke);
}

// The track goes down first as a full ring and the progress arc covers it at the same width, so
// what stays visible of the track is the part already run.
void paint_standard_dial(gui::Painter& painter, const Theme& theme, gui::Color32 colour,
                         Pos2 center, float p) {
  paint_full_circle(painter, center,
                    gui::Stroke(9.0f, mix_color(theme.background, theme.muted, 0.3f)));
  paint_progress_arc(painter, center, p, gui::Stroke(9.0f, colour));
}

void paint_editorial_dial(gui::Painter& painter, const Theme& theme, gui::Color32 colour,
                          Pos2 center, float p) {
  paint_full_circle(painter, center, gui::Stroke(12.0f, to_color32(theme.surface)));
  paint_progress_arc(painter, center, p, gui::Stroke(12.0f, colour));
  // The 12-point ring reaches 6 points to either side of the radius of 108, so these circles trace
  // its edges at 114 and 102.
  const gui::Stroke ink(2.0f, EDITORIAL_INK);
  painter.circle_stroke(center, 114.0f, ink);
  painter.circle_stroke(center, 102.0f, ink);
  // Two short radial lines close off the ends of the arc. At p = 1 both would fall on 12 o'clock,
  // across an unbroken ring, and at p = 0 there is no arc to close.
  if (p > 0.0f && p < 1.0f) {
    for (float angle : {kTwelveOClock, progress_start_angle(p)}) {
      const Vec2 dir = Vec2::angled(angle);
      painter.line_segment(center + dir * 102.0f, center + dir * 114.0f, ink);
    }
  }
}

void paint_sketch_dial(gui::Painter& painter, const Theme& theme, Phase phase, gui::Color32 colour,
                       Pos2 center, float p) {
  const gui::Color32 grey = mix_color(theme.background, theme.muted, 0.5f);
  const DashPattern dashes{6.0f, 4.0f};
  // Both dashed outlines make a whole turn whatever p is, so they also mark the part already run.
  dashed_wobbly_ring(painter, gui::Stroke(1.0f, grey), dashes, 2, center, kDialRadius,
                     kTwelveOClock, kTwelveOClockEnd);
  dashed_wobbly_ring(painter, gui::Stroke(1.0f, grey), dashes, 3, center, 92.0f, kTwelveOClock,
                     kTwelveOClockEnd);
  if (!(p > 0.0f)) return;

  // The band below is 16 points wide at radius 100 and so covers 92 to 108, just the space between
  // the two dashed outlines.
  const float theta0 = progress_start_angle(p);
  // The band runs anticlockwise over the part still to run.
  dashed_wobbly_ring(painter, gui::Stroke(16.0f, scale_color(colour, 0.16f)), std::nullopt, 2,
                     center, 100.0f, kTwelveOClockEnd, theta0);
  std::optional<DashPattern> line_dashes;
  // Focus keeps a solid line; the breaks differ from it by dashes as well as by colour.
  if (phase != Phase::Focus) line_dashes = DashPattern{8.0f, 5.0f};
  dashed_wobbly_ring(painter, gui::Stroke(3.5f, colour), line_dashes, 2, center, kDialRadius,
                     kTwelveOClockEnd, theta0);

  // The knobs sit on the same seed-2 wobbly circle as the progress line.
  const float ring_phase = 2.4f * 2.0f;
  // Each end of the arc gets a disc of the background under a smaller one in the phase colour,
  // which leaves a clear rim 2 points wide between knob and line.
  for (float angle : {kTwelveOClockEnd, theta0}) {
    // Equal start and end angles with zero segments ask for the single point at that angle. The
    // phase has to match that of the ring above, or the knob would stand beside the line.
    const Pos2 at =
        wobbly_circle_points(center, kDialRadius, angle, angle, 0, ring_phase, kRingWobble)[0];
    painter.circle_filled(at, 6.5f, to_color32(theme.background));
    painter.circle_filled(at, 4.5f, colour);
  }
}

// The layers build up from below: scribbles, track, hatching, progress arc, ink rings and at last
// the flower. The order matters, as a later layer covers what it overlaps; the ink rings, for
// instance, go over the edges of the track.
void paint_pencil_dial(gui::Painter& painter, const Theme& theme, gui::Color32 colour, Pos2 center,
                       float p) {
  // Both kinds of strokes share this angle: the hatching ends at it and the progress strokes begin
  // there. At p = 1 it is 12 o'clock itself, so the hatching of a round just started is empty.
  const float theta0 = progress_start_angle(p);
  wavy_strokes(painter, PENCIL_INK, 11, center.x, center.y + kDialRadius + 8.5f, 170.0f);
  paint_full_circle(painter, center,
                    gui::Stroke(9.0f, mix_color(theme.background, theme.muted, 0.55f)));
  // Hatching over the part already run.
  const gui::Stroke hatch(1.0f, scale_color(PENCIL_INK, 0.75f));
  // The radii are the edges of the 9-point track, 108 less and plus 4.5. With half the round gone
  // the arc spans pi, so this pass draws floor(3.1416 / 0.055) = 57 strokes.
  ink_strokes_along_arc(painter, hatch, 3, center, 103.5f, 112.5f, kTwelveOClock, theta0, 0.055f,
                        0.07f);
  // The second pass is half as dense and leans the other way, which makes it cross-hatching.
  ink_strokes_along_arc(painter, hatch, 4, center, 103.5f, 112.5f, kTwelveOClock, theta0, 0.11f,
                        -0.07f);
  if (p > 0.0f) {
    paint_progress_arc(painter, center, p, gui::Stroke(9.0f, colour));
    // These strokes are counted from the moving angle and so travel with the end of the arc,
    // whereas the hatching, counted from 12 o'clock, stays put and only grows.
    ink_strokes_along_arc(painter, gui::Stroke(1.0f, mix_color(colour, PENCIL_INK, 0.45f)), 5,
                          center, 103.5f, 112.5f, theta0, kTwelveOClockEnd, 0.09f, 0.05f);
  }
  ink_double_ring(painter, PENCIL_INK, 1, center, 113.0f, 1.8f);
  ink_double_ring(painter, PENCIL_INK, 2, center, 103.0f, 1.5f);
  // The flower rides on the moving end of the arc.
  paint_flower(painter, to_color32(theme.short_break), PENCIL_INK,
               center + Vec2::angled(theta0) * 111.0f, theta0 + kPi / 2.0f);
}

// s(hash_u32(v)): the hashed value's signed unit.
float hashed_unit(std::uint32_t v) {
  return signed_unit(hash_u32(v));
}

// Text laid out alone, its box centred on the point.
void paint_text_centered(gui::Painter& painter, Pos2 centre, std::string text,
                         const gui::FontId& font, gui::Color32 colour) {
  painter.text(centre, gui::kCenterCenter, std::move(text), font, colour);
}

// Measures the whole row before painting it, because text, gap and button are centred together. A
// banner without a button is painted as text alone and leaves early. A click only raises
// install_requested; nothing is installed from here.
void draw_update_banner(gui::Ui& ui, gui::Painter& painter, AppState& state, const Theme& theme,
                        float cx, float top, gui::Id screen) {
  const std::optional<UpdateBanner> banner = update_banner_text(state.update_state);
  if (!banner) return;
  const gui::FontId font = gui::FontId::proportional(12.5f);
  const float y = top + kBannerY;
  auto text = painter.layout_no_wrap(banner->text, font, to_color32(theme.text_dim));
  if (!banner->button) {
    painter.galley(gui::kCenterCenter.anchor_size({cx, y}, text->size()).min, text,
                   to_color32(theme.text_dim));
    return;
  }
  const std::optional<gui::Color32> ink = style_ink(theme.style);
  const gui::Color32 label_colour =
      theme.style == ThemeStyle::Editorial ? EDITORIAL_INK : to_color32(theme.surface);
  auto label = painter.layout_no_wrap(*banner->button, font, label_colour);
  const float text_width = text->size().x;
  // Ten points of padding on either side of the label. With a text of 100 and a label of 40 the
  // button is 60 wide and the row 168, so it starts 84 left of the centre.
  const float button_width = label->size().x + 20.0f;
  const float x0 = cx - (text_width + 8.0f + button_width) / 2.0f;
  painter.galley({x0, y - text->size().y / 2.0f}, text, to_color32(theme.text_dim));

  const float bx = x0 + text_width + 8.0f;
  // Eighteen points high around the text's line at 49; the corner radius of 9 used below makes its
  // ends half circles.
  const gui::Rect button =
      gui::Rect::from_min_max({bx, top + 40.0f}, {bx + button_width, top + 58.0f});
  // The click area is registered before the button is painted, so that the fill can answer to the
  // pointer in the same frame.
  gui::Response r = ui.interact(button, screen.with("update"), gui::Sense::clicks());
  const gui::Color32 fill =
      r.hovered ? mix_color(theme.accent, theme.text, 0.15f) : to_color32(theme.accent);
  painter.rect(button, gui::CornerRadius::same(9), fill,
               ink ? gui::Stroke(1.3f, *ink) : gui::Stroke(), gui::StrokeKind::Outside);
  painter.galley(gui::kCenterCenter.anchor_size(button.center(), label->size()).min, label,
                 label_colour);
  if (r.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
  // After a failed update the tooltip carries the error message instead of the offer to install,
  // while a click raises the same request again.
  if (const auto* failed = std::get_if<update::Failed>(&state.update_state)) {
    r.on_hover_text(failed->message);
  } else {
    r.on_hover_text("Install the new version and restart");
  }
  if (r.clicked) state.install_requested = true;
}

// The field is one text row high, taken from the font, and centred on its fixed line, so other
// font metrics leave its middle where it is.
void draw_goal_field(gui::Ui& ui, AppState& state, const Theme& theme, float cx, float top,
                     gui::Id screen) {
  const gui::FontId font = gui::FontId::proportional(16.0f);
  const float height = ui.ctx().fonts()->row_height(font);
  const float y = top + kGoalFieldY;
  const gui::Rect field = gui::Rect::from_min_max({cx - kGoalRowHalfWidth, y - height / 2.0f},
                                                  {cx + kGoalRowHalfWidth, y + height / 2.0f});
  gui::TextEdit edit = gui::TextEdit::singleline(state.goal);
  edit.id(screen.with("goal"))
      .desired_width(2.0f * kGoalRowHalfWidth)
      .font(font)
      .text_color(to_color32(theme.text))
      .hint_text(gui::RichText("Goal for current focus round").color(to_color32(theme.text_dim)))
      .char_limit(kGoalCharLimit)
      .frame(false)
      // The text and the caret keep clear of the keyboard's ring around the field.
      .margin(gui::Margin::symmetric(kGoalTextPadding, 0))
      .horizontal_align(gui::Align::Center);
  ui.put(field, std::move(edit));
}

// Takes the exact seconds rather than the dial's stepped ones and paints one text per character.
// The digits stand 10 points above the dial's centre, which leaves room for the phase label 44
// below it.
void paint_time_text(gui::Painter& painter, const Theme& theme, float seconds, Pos2 dial) {
  const gui::FontId font{54.0f, gui::FontFamily::named(std::string(digit_family(theme.style)))};
  const gui::Color32 colour = to_color32(theme.text);
  for (const TimeSlot& slot : time_text_slots(format_time_left(seconds), dial.x)) {
    paint_text_centered(painter, {slot.center_x, dial.y - 10.0f}, slot.character, font, colour);
  }
}

void paint_phase_label(gui::Painter& painter, const Theme& theme, Phase phase, Pos2 at) {
  const std::string text = phase_label_text(phase, theme.style);
  switch (theme.style) {
    case ThemeStyle::Standard:
    case ThemeStyle::PencilArt:
      paint_centered_text(painter, text, gui::FontId::proportional(15.0f), to_color32(theme.text),
                          at, 2.2f);
      break;
    case ThemeStyle::Sketch:
      paint_centered_text(painter, text, {16.0f, gui::FontFamily::named(kHandFamily)},
                          to_color32(theme.text_dim), at, 1.3f);
      break;
    case ThemeStyle::Editorial:
      paint_text_centered(painter, at, text, gui::FontId::proportional(16.0f),
                          to_color32(theme.text_dim));
      break;
  }
}

// Paints only: the click area is the 56-point square set up in draw_timer_screen, one point larger
// on each side than this radius of 27. A hover shows in the outline for the standard style and in
// the fill for the others.
void paint_play_button(gui::Painter& painter, const Theme& theme, Pos2 d, bool hovered) {
  constexpr float r = 27.0f;
  switch (theme.style) {
    case ThemeStyle::Standard:
      painter.circle_stroke(d, r,
                            gui::Stroke(1.5f, to_color32(hovered ? theme.text : theme.muted)));
      break;
    case ThemeStyle::Sketch:
      painter.circle_filled(d, r,
                            mix_color(theme.background, theme.muted, hovered ? 0.22f : 0.10f));
      painter.circle_stroke(d, r,
                            gui::Stroke(1.0f, mix_color(theme.background, theme.muted, 0.45f)));
      break;
    case ThemeStyle::Editorial:
      painter.circle_filled(d, r, mix_color(theme.surface, theme.accent, hovered ? 0.3f : 0.0f));
      painter.circle_stroke(d, r, gui::Stroke(2.0f, EDITORIAL_INK));
      break;
    case ThemeStyle::PencilArt:
      painter.circle_filled(d, r, mix_color(theme.background, theme.text, hovered ? 0.22f : 0.10f));
      ink_double_ring(painter, PENCIL_INK, 7, d, r, 1.8f);
      break;
  }
}

// Reads the round from the state as it is at the call. The caller runs it after restart, play and
// skip, whose changes it therefore shows in the same frame, but before Reset, whose result appears
// in the next one.
void draw_round_counter(gui::Ui& ui, gui::Painter& painter, const AppState& state,
                        const Theme& theme, float cx, float top, Day today, gui::Id screen) {
  const std::uint32_t rounds = state.config.rounds;
  // Counted from the history of the given day, not from the current round, so this number may pass
  // the number of rounds.
  const std::uint32_t sessions = day_totals(state.history, today).sessions;
  auto first = painter.layout_no_wrap(std::to_string(state.round) + "/" + std::to_string(rounds),
                                      gui::FontId::proportional(15.0f), to_color32(theme.text));
  std::string count = "(";
  count += std::to_string(sessions);
  count += ")";
  auto second = painter.layout_no_wrap(std::move(count), gui::FontId::proportional(11.0f),
                                       to_color32(theme.text_dim));
  const float w1 = first->size().x;
  const float w2 = second->size().x;
  // Both texts and the 4-point gap are centred under the restart button. Widths of 25 and 15 make
  // 44, so x is cx - 60 - 22 = cx - 82.
  const float x = cx - kSideButtonX - (w1 + 4.0f + w2) / 2.0f;
  const gui::Rect r1 = gui::kLeftBottom.anchor_size({x, top + kRoundCounterBottom}, first->size());
  const gui::Rect r2 = gui::kLeftBottom.anchor_size(
      {x + w1 + 4.0f, top + kRoundCounterBottom - 1.0f}, second->size());
  painter.galley(r1.min, first, to_color32(theme.text));
  painter.galley(r2.min, second, to_color32(theme.text_dim));
  // One hover area spans both texts, so the tooltip holds across the gap between them.
  ui.interact(r1.union_with(r2), screen.with("rounds"), gui::Sense::hover())
      .on_hover_text(round_counter_hover_text(state.round, rounds, sessions));
}

}  // namespace

Duration time_left(const AppState& state, Instant now) {
  // A running flag without a deadline falls back to the stored remainder too, so an empty deadline
  // is never read.
  if (state.running && state.deadline) return elapsed_between(now, *state.deadline);
  return state.remaining;
}

float seconds_f32(Duration d) {
  // Whole seconds and the rest are converted apart, so the whole part is not rounded together with
  // the nanoseconds: 1500.5 s becomes 1500 + 500000000 / 1e9. The division takes one tick of
  // Duration to be a nanosecond.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = d - whole;
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

float round_progress(float left_seconds, float round_seconds) {
  // The cap keeps the dial full when more time is left than the round is long. 600 s of 1500 s
  // give 0.4. The round length must be above zero.
  return std::min(left_seconds / round_seconds, 1.0f);
}

float dial_steps_per_second(float round_seconds, float pixels_per_point) {
  // The ring's end travels the circumference once in a round: 2 pi * 108 is about 679 points, so
  // 25 minutes at one pixel per point give 0.45 pixels a second.
  const float pixels_per_second = 2.0f * kPi * kDialRadius * pixels_per_point / round_seconds;
  // Tries the coarsest step first. That 25-minute round takes 2 steps a second of 0.23 pixels
  // each; at two pixels per point it needs 4. Five minutes at one pixel per point move 2.26 pixels
  // a second and need 10; at two pixels per point not even 10 are enough and the result is 0. The
  // candidates are even so that half seconds fall on a step.
  for (float steps : {2.0f, 4.0f, 10.0f}) {
    if (pixels_per_second / steps <= 0.25f) return steps;
  }
  return 0.0f;
}

float dial_seconds_left(float left_seconds, float round_seconds, float pixels_per_point) {
  const float steps = dial_steps_per_second(round_seconds, pixels_per_point);
  // Rounding up keeps a sliver of arc until the time is really gone: 10.3 s at 2 steps become 21 /
  // 2 = 10.5 s. The test also keeps the 0 of an exact dial out of the division.
  return steps > 0.0f ? std::ceil(left_seconds * steps) / steps : left_seconds;
}

std::optional<Duration> until_time_shows_change(Duration left, Duration round,
                                                float pixels_per_point) {
  using Seconds = std::chrono::duration<double>;
  const double l = Seconds(left).count();
  // Ends the chain of repaints: at zero there is nothing left to count down.
  if (!(l > 0.0)) return std::nullopt;
  std::optional<double> wait;
  auto at_the_latest = [&wait](double w) { wait = wait ? std::min(*wait, w) : w; };
  // The text shows the seconds rounded half up: it changes when the time drops below a half.
  const double shown = std::round(l);
  // Below half a second the text already reads zero and has no further change to wait for.
  if (shown > 0.0) at_the_latest(l - (shown - 0.5));
  const float steps = dial_steps_per_second(seconds_f32(round), pixels_per_point);
  if (steps == 0.0f) {
    at_the_latest(0.1);
  } else {
    // The dial is drawn for the time rounded up to a step: it moves when the time reaches the
    // step below.
    const double step_below = (std::ceil(l * steps) - 1.0) / steps;
    if (step_below >= 0.0) at_the_latest(l - step_below);
  }
  if (!wait) return std::nullopt;
  // A millisecond more, so that the clock has surely passed the change (the frame's time is
  // rounded to a float, and the shell's wait to milliseconds).
  return std::chrono::round<Duration>(Seconds(std::max(*wait, 0.0))) + std::chrono::milliseconds(1);
}

float progress_start_angle(float p) {
  // p = 0.25 gives 1.5 pi - 0.5 pi = pi, nine o'clock, from where the last quarter runs up to the
  // top. p = 0 gives 12 o'clock one full turn on, so the arc has no length.
  return (1.0f - p) * 2.0f * kPi - kPi / 2.0f;
}

std::string format_time_left(float seconds) {
  // until_time_shows_change rounds the same way and must go on doing so, as it predicts when these
  // digits change: 89.5 s still reads 01:30, and anything just below it 01:29.
  const float rounded = std::round(seconds);  // halves away from zero
  // Negative (and NaN) time shows as zero; absurdly large times stop at the largest count.
  std::uint64_t secs = 0;
  if (rounded > 0.0f) {
    // Converting a float beyond the range of the integer type is undefined, so the limit lies a
    // little under 2^64, which is about 1.845e19.
    secs = rounded >= 1.8e19f ? std::numeric_limits<std::uint64_t>::max()
                              : static_cast<std::uint64_t>(rounded);
  }
  // Wide enough for the largest count: 18 digits of minutes, a colon, two digits of seconds and
  // the closing zero.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02llu:%02llu", static_cast<unsigned long long>(secs / 60),
                static_cast<unsigned long long>(secs % 60));
  return buf;
}

// Two passes: the first splits the text and adds up the widths, since the left edge follows from
// the total; the second walks from there and sets the centres. "25:00" is 4 * 31 + 20 = 144 wide
// and starts at cx - 72, with centres at -56.5, -25.5, 0, 25.5 and 56.5 from cx. A third minute
// digit widens the run to 175 and moves the colon off centre.
std::vector<TimeSlot> time_text_slots(std::string_view text, float cx) {
  std::vector<TimeSlot> slots;
  float total = 0;
  for (char32_t c : gui::utf8_to_u32(text)) {
    TimeSlot slot;
    gui::append_utf8(slot.character, c);
    slot.width = c == U':' ? 20.0f : 31.0f;
    total += slot.width;
    slots.push_back(std::move(slot));
  }
  float x = cx - total / 2.0f;
  for (TimeSlot& slot : slots) {
    slot.center_x = x + slot.width / 2.0f;
    x += slot.width;
  }
  return slots;
}

std::string phase_label_text(Phase phase, ThemeStyle style) {
  const bool editorial = style == ThemeStyle::Editorial;
  switch (phase) {
    case Phase::ShortBreak:
      return editorial ? "Short break" : "SHORT BREAK";
    case Phase::LongBreak:
      return editorial ? "Long break" : "LONG BREAK";
    case Phase::Focus:
      break;
  }
  return editorial ? "Focus" : "FOCUS";
}

std::string round_counter_hover_text(std::uint32_t round, std::uint32_t rounds,
                                     std::uint32_t sessions_today) {
  return "Round " + std::to_string(round) + " of " + std::to_string(rounds) + " \u00b7 " +
         std::to_string(sessions_today) + " focus sessions today";
}

// The other styles see the phase only as a colour; the sketch style needs the phase itself as
// well, for the dashes of its line.
void paint_dial(gui::Painter& painter, const Theme& theme, Phase phase, Pos2 center, float p) {
  const gui::Color32 colour = phase_color(theme, phase);
  switch (theme.style) {
    case ThemeStyle::Standard:
      paint_standard_dial(painter, theme, colour, center, p);
      break;
    case ThemeStyle::Editorial:
      paint_editorial_dial(painter, theme, colour, center, p);
      break;
    case ThemeStyle::Sketch:
      paint_sketch_dial(painter, theme, phase, colour, center, p);
      break;
    case ThemeStyle::PencilArt:
      paint_pencil_dial(painter, theme, colour, center, p);
      break;
  }
}

void ink_strokes_along_arc(gui::Painter& painter, gui::Stroke stroke, std::uint32_t seed,
                           Pos2 center, float r_in, float r_out, float a0, float a1, float step,
                           float tilt) {
  // Counts the whole steps that fit; a remainder at the end of the arc gets no stroke until it has
  // grown to a full step.
  const float span = std::floor((a1 - a0) / step);
  // None when the arc runs backwards (or the step makes no sense).
  if (!(span >= 1.0f)) return;
  // The cap keeps the conversion in range and the loop bounded when the step is tiny.
  const auto count = static_cast<std::uint32_t>(std::min(span, 65536.0f));
  // Angle and length use separate hash seeds, so a stroke's length does not follow from its shift.
  // Equal inputs give equal strokes, which keeps the hatching still from frame to frame.
  const std::uint32_t angle_seed = seed * kSeedMultiplier;
  const std::uint32_t length_seed = (seed ^ 0xA5u) * kSeedMultiplier;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t j = i * kCounterMultiplier;
    // The stroke starts from the middle of its own step and moves by up to 0.3 of a step either
    // way, so it stays between 0.2 and 0.8 of it and never passes its neighbour.
    const float theta =
        a0 + step * (static_cast<float>(i) + 0.5f + 0.3f * hashed_unit(angle_seed ^ j));
    // The outer end lies between three quarters of the way and the full way out: for radii of
    // 103.5 and 112.5, between 110.25 and 112.5.
    const float r2 =
        r_in + (r_out - r_in) * (0.75f + 0.25f * std::abs(hashed_unit(length_seed ^ j)));
    // Only the outer end is turned by the tilt, which is what makes the stroke lean.
    painter.line_segment(center + Vec2::angled(theta) * r_in,
                         center + Vec2::angled(theta + tilt) * r2, stroke);
  }
}

void ink_double_ring(gui::Painter& painter, gui::Color32 color, std::uint32_t seed, Pos2 center,
                     float radius, float width) {
  if (!(width > 0.0f)) return;
  const std::uint32_t base = seed * kSeedMultiplier;
  // Two different hashes of one seed give the circles different wobble phases, so they drift apart
  // and cross; with equal phases the thinner one would vanish in the first.
  const float psi1 = 2.0f * kPi * hashed_unit(base);
  const float psi2 = 2.0f * kPi * hashed_unit(base ^ kCounterMultiplier);
  painter.line(wobbly_circle_points(center, radius, 0.0f, 2.0f * kPi, 120, psi1, kInkCircleWobble),
               gui::Stroke(width, color));
  painter.line(wobbly_circle_points(center, radius, 0.0f, 2.0f * kPi, 120, psi2, kInkCircleWobble),
               gui::Stroke(0.55f * width, color));
}

// Petals and stem are polygons in a local frame: u points along the part and n is u turned by a
// quarter, so a corner is q plus a length along u and a half width along n.
void paint_flower(gui::Painter& painter, gui::Color32 fill, gui::Color32 ink, Pos2 q,
                  float rotation) {
  constexpr float kDegree = kPi / 180.0f;
  struct Petal {
    float turn;  // degrees from the rotation
    float length;
  };
  constexpr Petal kPetals[] = {{197, 31}, {158, 23}, {-17, 31}, {22, 23}, {95, 15}};
  const gui::Stroke outline(ink.is_transparent() ? 0.0f : 1.3f, ink);
  for (const Petal& petal : kPetals) {
    const Vec2 u = Vec2::angled(rotation + petal.turn * kDegree);
    const Vec2 n{-u.y, u.x};
    const float l = petal.length;
    // Two corners at the base 10 apart, a shoulder on either side and the tip. A petal of 31 has
    // its shoulders at 13.95 and 12.4 along its length, which makes it slightly lopsided.
    painter.polygon({q - n * 5.0f, q + u * (0.45f * l) - n * 3.75f, q + u * l,
                     q + u * (0.4f * l) + n * 4.5f, q + n * 5.0f},
                    fill, outline);
  }
  // The stem is 17 long, stands 72 degrees back from the rotation and narrows from 5.2 to 4.16.
  const Vec2 u = Vec2::angled(rotation - 72.0f * kDegree);
  const Vec2 n{-u.y, u.x};
  painter.polygon(
      {q - n * 2.6f, q + u * 17.0f - n * 2.08f, q + u * 17.0f + n * 2.08f, q + n * 2.6f}, fill,
      outline);
  // Painted last, so that it covers the spot where the bases of petals and stem meet.
  painter.circle_filled(q, 4.8f, fill);
}

void wavy_strokes(gui::Painter& painter, gui::Color32 color, std::uint32_t seed, float x, float y,
                  float width) {
  const std::uint32_t length_seed = seed * kSeedMultiplier;
  const std::uint32_t offset_seed = (seed ^ 0x51u) * kSeedMultiplier;
  for (std::uint32_t i = 0; i < 5; ++i) {
    const std::uint32_t j = i * kCounterMultiplier;
    const float fi = static_cast<float>(i);
    // For a width of 170 the half lengths are about 68, 79, 79, 68 and 57 before the hashed change
    // of up to 9 is added, so the scribble is widest near its second and third lines.
    const float half =
        (1.0f - 0.13f * std::abs(fi - 1.5f)) * width / 2.0f + 9.0f * hashed_unit(length_seed ^ j);
    const float x_offset = 6.0f * hashed_unit(offset_seed ^ j);
    painter.line(jitter_line_points(x, x_offset, half, y + 2.6f * fi, seed, i, 24),
                 gui::Stroke(1.1f, color));
  }
}

void draw_timer_screen(gui::Ui& ui, const gui::Rect& rect, AppState& state, const Theme& theme,
                       Instant now, Day today, bool space) {
  gui::Context& ctx = ui.ctx();
  gui::Painter painter = ui.painter();
  const gui::Id screen = timer_screen_id(ui);
  const float top = rect.min.y;
  const float cx = (rect.min.x + rect.max.x) / 2.0f;

  // Taken before any button acts, so dial and digits show the state as the frame found it, even if
  // a click further down changes it.
  const Duration left_exact = time_left(state, now);
  const Duration round = round_length(state.config, state.phase);
  const float left = seconds_f32(left_exact);
  const float length = seconds_f32(round);
  // The dial gets the stepped time and the digits the exact one. until_time_shows_change relies on
  // the same split, so a change here has to be made there too.
  const float p = round_progress(dial_seconds_left(left, length, ctx.pixels_per_point()), length);
  const Pos2 dial{cx, top + kDialY};

  draw_update_banner(ui, painter, state, theme, cx, top, screen);

  // The goal can be edited during focus; in a break it appears as a row, and only if there is one.
  if (state.phase == Phase::Focus) {
    draw_goal_field(ui, state, theme, cx, top, screen);
  } else if (!state.goal.empty()) {
    draw_break_goal_row(ui, painter, state, theme, cx, top, now, today);
  }

  paint_dial(painter, theme, state.phase, dial, p);
  paint_time_text(painter, theme, left, dial);
  paint_phase_label(painter, theme, state.phase, dial + Vec2{0.0f, 44.0f});

  // An action changes what the whole screen shows: draw it again at once rather than at the next
  // input.
  bool acted = false;

  // Registered left to right, the order Tab takes.
  const gui::Vec2 small{32.0f, 32.0f};
  gui::Response restart =
      icon_button(ui, gui::Rect::from_center_size({cx - kSideButtonX, top + kControlsY}, small),
                  Icon::Restart, theme, false);
  restart.on_hover_text("Restart this round");
  if (restart.clicked) {
    restart_round(state);
    acted = true;
  }
  const Pos2 play_at{cx, top + kControlsY};
  gui::Response play = ui.interact(gui::Rect::from_center_size(play_at, {56.0f, 56.0f}),
                                   screen.with("play"), gui::Sense::clicks());
  if (play.hovered) ctx.set_cursor_icon(gui::CursorIcon::PointingHand);
  // Space counts as a click on play. Both in one frame still toggle only once, as they share this
  // condition.
  if (play.clicked || space) {
    toggle_running(state, now, today);
    acted = true;
  }
  paint_play_button(painter, theme, play_at, play.hovered);
  // Reads the running flag after the toggle, so the icon already shows the new state in this
  // frame.
  paint_icon(painter, icon_with_flag(Icon::Play, state.running), to_color32(theme.text), play_at);

  gui::Response skip =
      icon_button(ui, gui::Rect::from_center_size({cx + kSideButtonX, top + kControlsY}, small),
                  Icon::Skip, theme, false);
  skip.on_hover_text("Skip to the next round");
  if (skip.clicked) {
    skip_round(state, now);
    acted = true;
  }

  draw_round_counter(ui, painter, state, theme, cx, top, today, screen);

  const gui::Rect reset_rect = gui::Rect::from_center_size({cx, top + kLowerRowY}, {52.0f, 26.0f});
  gui::Response reset = ui.interact(reset_rect, screen.with("reset"), gui::Sense::clicks());
  if (reset.hovered) ctx.set_cursor_icon(gui::CursorIcon::PointingHand);
  paint_text_centered(painter, reset_rect.center(), "Reset", gui::FontId::proportional(14.0f),
                      to_color32(reset.hovered ? theme.text : theme.text_dim));
  reset.on_hover_text("Back to round 1");
  if (reset.clicked) {
    reset_timer(state);
    acted = true;
  }

  // The icon is chosen before the click is handled, so the new one appears with the repaint
  // requested below.
  gui::Response mute =
      icon_button(ui, gui::Rect::from_center_size({cx + kSideButtonX, top + kLowerRowY}, small),
                  icon_with_flag(Icon::SoundOn, state.config.muted), theme, false);
  mute.on_hover_text(state.config.muted ? "Unmute" : "Mute");
  if (mute.clicked) {
    state.config.muted = !state.config.muted;
    acted = true;
  }

  // After an action the time taken at the start of the frame may no longer hold, so no wait is
  // worked out from it; the next frame follows at once and does that. A paused timer asks for no
  // further frame.
  if (acted) {
    ctx.request_repaint();
  } else if (state.running) {
    const auto next = until_time_shows_change(left_exact, round, ctx.pixels_per_point());
    if (next) ctx.request_repaint_after(*next);
  }
}

}  // namespace quill::ui
