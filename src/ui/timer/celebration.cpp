/*
 * Draws the goal row of a break with its tick box, and works out the pictures of two short
 * animations, the goal celebration and the confetti. draw_break_goal_row turns the stored tick
 * time into seconds t once per frame and passes t to the helpers, which return points, radii and
 * fades for the paint functions. The state changes only when a click toggles the goal, when the
 * celebration runs out, or through hold_celebration_at. Random-looking motion comes from
 * generators restarted at a fixed seed on each call, so the order and number of draws are part of
 * the picture.
 */
#include "ui/timer/celebration.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string_view>

#include "core/timer.h"
#include "gui/context.h"
#include "gui/response.h"
#include "gui/ui.h"
#include "records/text.h"
#include "ui/kit/colors.h"
#include "ui/kit/fonts.h"
#include "ui/kit/geometry.h"

namespace quill::ui {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Every element of the row lies on this band below the screen's top edge.
constexpr float kRowTop = 58.0f;
constexpr float kRowBottom = 86.0f;
// Equals kRowBottom - kRowTop; the box takes its width from here and its height from the band, so
// the two must change together to keep it square.
constexpr float kBoxSize = 28.0f;
constexpr float kBoxGap = 8.0f;
// 304 wide, less the box and its gap.
constexpr float kGoalTextMaxWidth = 304.0f - kBoxSize - kBoxGap;

// Weighted brightness from 0 for black to 1 for white, the scale on which tick_green tests for a
// dark surface.
float luminance(Color c) {
  return (0.299f * static_cast<float>(c.r) + 0.587f * static_cast<float>(c.g) +
          0.114f * static_cast<float>(c.b)) /
         255.0f;
}

gui::FontId message_font(ThemeStyle style) {
  switch (style) {
    case ThemeStyle::Sketch:
      return {17.5f, gui::FontFamily::named(kHandFamily)};
    case ThemeStyle::Editorial:
      return {17.0f, gui::FontFamily::named(kSerifFamily)};
    case ThemeStyle::Standard:
    case ThemeStyle::PencilArt:
      break;
  }
  return gui::FontId::proportional(16.0f);
}

// One row of text whose colour is given at painting time, so that a fading colour does not lay
// the text out anew every frame.
std::shared_ptr<const gui::Galley> layout_uncoloured(const gui::Painter& painter, std::string text,
                                                     const gui::FontId& font) {
  return painter.layout_no_wrap(std::move(text), font, gui::Color32::kPlaceholder);
}

struct StrikeLine {
  std::uint32_t seed;
  float amplitude;
  float width;
};

// g is the drawn share of the line, from 0 to 1. Pencil art lays two strokes with different seeds
// over each other, so their wobbles do not coincide.
void paint_strike(gui::Painter& painter, const Theme& theme, Pos2 from, Pos2 to, float g) {
  const gui::Color32 focus = to_color32(theme.focus);
  auto line = [&](StrikeLine s, gui::Color32 colour) {
    painter.line(partial_wobbly_line(from, to, g, s.seed, s.amplitude),
                 gui::Stroke(s.width, colour));
  };
  switch (theme.style) {
    case ThemeStyle::Standard:
      line({0, 0.0f, 2.0f}, focus);
      break;
    case ThemeStyle::PencilArt:
      line({3, 1.4f, 2.0f}, focus);
      line({8, 1.4f, 1.1f}, focus);
      break;
    case ThemeStyle::Sketch:
      line({5, 2.0f, 2.4f}, focus);
      break;
    case ThemeStyle::Editorial:
      line({0, 0.0f, 2.0f}, to_color32(theme.text));
      break;
  }
}

// The burst lies above the window's content and is not clipped to the row.
gui::LayerId burst_layer() {
  return {gui::Order::Foreground, gui::Id::make("goal-burst").value()};
}

constexpr gui::Color32 kConfettiPalette[] = {
    gui::Color32::from_rgb(0xe5, 0x48, 0x4d), gui::Color32::from_rgb(0xf5, 0x7c, 0x1f),
    gui::Color32::from_rgb(0xff, 0xd6, 0x66), gui::Color32::from_rgb(0x53, 0xa6, 0x38),
    gui::Color32::from_rgb(0x78, 0x5e, 0xf0), gui::Color32::from_rgb(0xff, 0xff, 0xff),
};

// Advances the state in place and returns it. The state must start non-zero, because zero maps to
// itself for ever.
std::uint32_t xorshift(std::uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Maps a draw to steps of 1/10000 from 0 to 0.9999; 1 is not reached.
float unit(std::uint32_t x) {
  return static_cast<float>(x % 10000) / 10000.0f;
}

}  // namespace

gui::Id timer_screen_id(const gui::Ui& ui) {
  return ui.id().with("timer");
}

float celebration_time(std::optional<Instant> done_at, Instant now) {
  if (!done_at) return 0.0f;
  return std::chrono::duration<float>(elapsed_between(*done_at, now)).count();
}

float smooth(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

// a and b must differ, as their difference is the divisor. With the strike's 0.3 and 0.85, t =
// 0.575 gives 0.5.
float ramp(float t, float a, float b) {
  return smooth((t - a) / (b - a));
}

gui::Color32 tick_green(const Theme& theme) {
  return luminance(theme.surface) < 0.5f ? gui::Color32::from_rgb(0x22, 0xc5, 0x5e)
                                         : gui::Color32::from_rgb(0x16, 0xa3, 0x4a);
}

std::string goals_done_message(std::size_t goals_today) {
  if (goals_today >= 2) return std::to_string(goals_today) + " goals done today!";
  return "First goal of the day!";
}

std::vector<Pos2> check_mark_points(Pos2 b, float t) {
  // k runs from 0 to 1 in a quarter of a second. Its first third draws the short leg and the rest
  // the long one: at t = 0.125, k is 0.5, the short leg is complete and q is 0.25, a quarter of
  // the long leg.
  const float k = std::min(4.0f * t, 1.0f);
  // Written as a negation so that NaN also ends here.
  if (!(k > 0.0f)) return {};
  const Pos2 p0 = b + Vec2{-6.5f, 0.5f};
  const Pos2 p1 = b + Vec2{-2.0f, 5.0f};
  const Pos2 p2 = b + Vec2{7.0f, -5.5f};
  std::vector<Pos2> points{p0, p0 + (p1 - p0) * std::min(3.0f * k, 1.0f)};
  const float q = std::clamp((3.0f * k - 1.0f) / 2.0f, 0.0f, 1.0f);
  if (q > 0.0f) points.push_back(p1 + (p2 - p1) * q);
  return points;
}

std::optional<ExpandingCircle> expanding_circle(float t) {
  if (!(t > 0.0f)) return std::nullopt;
  const float a = std::min(2.0f * t, 1.0f);
  if (a >= 1.0f) return std::nullopt;
  // The radius eases out with the cube of what is left while width and fade shrink linearly: at t
  // = 0.25, rest is 0.5, the radius 36.75, the width 1.5 and the fade 0.5.
  const float rest = 1.0f - a;
  return ExpandingCircle{14.0f + 26.0f * (1.0f - rest * rest * rest), 3.0f * rest, rest};
}

std::vector<BurstParticle> burst_particles(float t, Pos2 b, Pos2 strike_from, Pos2 strike_to) {
  std::vector<BurstParticle> out;
  // Restarting from the seed gives particle i the same draws in every frame, which is what makes
  // it move smoothly without being stored.
  std::uint32_t x = kBurstSeed;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int i = 0; i < kBurstParticles; ++i) {
    // Every particle takes its six draws, drawn or not, so each keeps its own.
    std::array<float, 6> r{};
    for (float& v : r) v = static_cast<float>(next() % 10000u);
    const bool even = i % 2 == 0;
    const Pos2 start = even ? b : gui::lerp(strike_from, strike_to, r[0] / 10000.0f);
    // An odd particle uses r[0] for both its place and its delay, so it leaves as the strike gets
    // there: 5000 means the middle of the line at 0.575 s, when the strike is half drawn.
    const float delay = even ? 0.05f : 0.3f + 0.55f * r[0] / 10000.0f;
    const float alpha = r[1] * 2.0f * kPi / 10000.0f;
    const float speed = 60.0f + 150.0f * r[2] / 10000.0f;
    const float life = 0.9f + 0.6f * r[3] / 10000.0f;
    const float size = 3.0f + 3.0f * r[4] / 10000.0f;
    const float spin = 10.0f * r[5] / 10000.0f - 5.0f;

    const float d = t - delay;
    // Alive from its delay up to, but not including, delay plus life. The latest possible end is
    // below 0.85 + 1.5 = 2.35 s, before the row has faded out and stops being drawn.
    if (!(d >= 0.0f && d < life)) continue;
    // A damped throw biased upwards, with gravity.
    const float dist = speed * (1.0f - std::exp(-3.0f * d)) / 3.0f;
    // y grows downwards, so subtracting 0.35 lifts the throw and the 75 d² term pulls it down.
    const Pos2 pos =
        start + Vec2{std::cos(alpha), std::sin(alpha) - 0.35f} * dist + Vec2{0.0f, 75.0f * d * d};
    // Opaque until the last 0.4 s of its life, then fades linearly to zero.
    out.push_back({i, pos, size, alpha + spin * d, std::min((life - d) / 0.4f, 1.0f)});
  }
  return out;
}

std::vector<Pos2> strip_points(Pos2 p, float z, float turn) {
  std::vector<Pos2> out;
  // A rectangle inscribed in a circle of radius z, about 1.84z by 0.78z. The angles go round in
  // order; swapping two would make the sides cross.
  for (float phi : {turn + 0.4f, turn + kPi - 0.4f, turn + kPi + 0.4f, turn - 0.4f}) {
    out.push_back(p + Vec2::angled(phi) * z);
  }
  return out;
}

// A diamond 3z long and 1.1z wide, its corners listed in order round the centre.
std::vector<Pos2> lozenge_points(Pos2 p, float z, float turn) {
  const Vec2 along = Vec2::angled(turn);
  const Vec2 across = Vec2::angled(turn + kPi / 2.0f);
  return {p + along * (1.5f * z), p + across * (0.55f * z), p - along * (1.5f * z),
          p - across * (0.55f * z)};
}

std::vector<Pos2> triangle_points(Pos2 p, float z, float turn) {
  return {p + Vec2::angled(turn) * z, p + Vec2::angled(turn + 2.0f * kPi / 3.0f) * z,
          p + Vec2::angled(turn + 4.0f * kPi / 3.0f) * z};
}

std::vector<std::pair<Pos2, Pos2>> cross_segments(Pos2 p, float z, float turn, int m) {
  std::vector<std::pair<Pos2, Pos2>> out;
  for (int k = 0; k < m; ++k) {
    // Each segment reaches both ways from p, so half a turn shared among m is enough: m = 3 gives
    // six arms 60 degrees apart.
    const Vec2 dir = Vec2::angled(turn + static_cast<float>(k) * kPi / static_cast<float>(m)) * z;
    out.emplace_back(p - dir, p + dir);
  }
  return out;
}

void paint_burst_particle(gui::Painter& painter, ThemeStyle style, const BurstParticle& particle,
                          const Theme& theme) {
  const std::array<Color, 4> palette{theme.focus, theme.accent, theme.short_break,
                                     theme.long_break};
  const float f = particle.fade;
  // Dropping the lowest bit gives particles 0 and 1 the first colour, 2 and 3 the second, and so
  // on. Since even and odd indexes start in different places, the box and the strike both throw
  // all four colours.
  const gui::Color32 c =
      scale_color(palette[static_cast<std::size_t>((particle.index >> 1) % 4)], f);
  const std::optional<gui::Color32> ink = style_ink(style);
  const gui::Color32 faded_ink = ink ? scale_color(*ink, f) : gui::Color32::kTransparent;
  // A fully faded ink draws no outline at all.
  auto outline = [&](float width) {
    return gui::Stroke(faded_ink.is_transparent() ? 0.0f : width, faded_ink);
  };
  const Pos2 p = particle.pos;
  const float z = particle.size;
  const float rho = particle.turn;
  const int kind = particle.index % 3;
  switch (style) {
    case ThemeStyle::Standard:
      if (kind == 0) {
        painter.circle_filled(p, 0.6f * z, c);
      } else {
        painter.polygon(strip_points(p, z, rho), c, gui::Stroke());
      }
      break;
    case ThemeStyle::PencilArt:
      if (kind == 0) {
        painter.circle(p, 0.6f * z, c, outline(1.1f));
      } else {
        painter.polygon(lozenge_points(p, z, rho), c, outline(1.1f));
      }
      break;
    case ThemeStyle::Sketch:
      if (kind == 0) {
        painter.circle_stroke(p, 0.7f * z, gui::Stroke(1.6f, c));
      } else {
        // Kind 1 becomes a six-armed star, kind 2 a four-armed cross.
        for (auto [a, b] : cross_segments(p, z, rho, kind == 1 ? 3 : 2)) {
          painter.line_segment(a, b, gui::Stroke(1.6f, c));
        }
      }
      break;
    case ThemeStyle::Editorial:
      if (kind == 0) {
        painter.circle(p, 0.75f * z, c, outline(1.2f));
      } else if (kind == 1) {
        painter.polygon(triangle_points(p, z, rho), c, outline(1.2f));
      } else {
        painter.polygon(strip_points(p, z, rho), c, outline(1.2f));
      }
      break;
  }
}

void draw_break_goal_row(gui::Ui& ui, gui::Painter painter, AppState& state, const Theme& theme,
                         float cx, float top, Instant now, Day today) {
  gui::Context& ctx = ui.ctx();
  // Zero without a tick, which leaves each ramp below at 0 and so draws the plain, unstruck row.
  const float t = celebration_time(state.goal_done_at, now);
  if (state.goal_done_at) {
    if (t >= kCelebrationEnd) {
      // The goal is cleared before anything is painted, so the frame that reaches the end shows
      // neither row nor message.
      clear_goal(state);
      return;
    }
    // The celebration is a function of time: every frame until it ends.
    ctx.request_repaint();
  }
  const ThemeStyle style = theme.style;

  if (t >= kMessageStart) {
    std::size_t goals_today = 0;
    // A day missing from the log counts as zero goals and gets the first-goal message.
    if (auto it = state.goal_log.days.find(today); it != state.goal_log.days.end()) {
      goals_today = it->second.size();
    }
    const float shown = ramp(t, kMessageStart, kMessageShown);
    const float gone = ramp(t, kMessageFadeStart, kCelebrationEnd);
    auto galley = layout_uncoloured(painter, goals_done_message(goals_today), message_font(style));
    // The message rises 8 units into place while it fades in; it starts at 2.35 s, just before the
    // row is gone at 2.4 s.
    const Pos2 centre{cx, top + 71.0f + 8.0f * (1.0f - shown)};
    painter.galley(gui::kCenterCenter.anchor_size(centre, galley->size()).min, galley,
                   scale_color(theme.text, shown * (1.0f - gone)));
  }

  const float u = ramp(t, kRowFadeStart, kRowFadeEnd);
  // From here on only the message remains, and the tick box no longer reacts.
  if (u >= 1.0f) return;
  gui::Painter row = painter;
  row.multiply_opacity(1.0f - u);
  const float lift = 10.0f * u;

  const std::string_view trimmed = trim_white_space(state.goal);
  const float g = ramp(t, kStrikeStart, kStrikeEnd);
  gui::LayoutJob job = gui::LayoutJob::simple(
      std::string(trimmed), gui::FontId::proportional(16.0f), gui::Color32::kPlaceholder);
  job.sections[0].format.as_written = true;
  // A goal wider than 268 is cut to one row ending in an ellipsis, even in the middle of a word.
  job.wrap.max_width = kGoalTextMaxWidth;
  job.wrap.max_rows = 1;
  job.wrap.break_anywhere = true;
  job.wrap.overflow_character = U'\u2026';
  auto galley = row.layout_job(job);
  const float text_width = galley->size().x;

  // Centres box, gap and text as one group: a text 100 wide makes 136 in all, so the box starts 68
  // left of cx.
  const float bx = cx - (kBoxSize + kBoxGap + text_width) / 2.0f;
  const gui::Rect box =
      gui::Rect::from_min_max({bx, top + kRowTop - lift}, {bx + kBoxSize, top + kRowBottom - lift});
  const Pos2 b = box.center();
  const float text_left = bx + kBoxSize + kBoxGap;

  // A click can still undo the tick until the row starts to fade at 1.9 s. The exact comparison
  // works because ramp clamps to 0 before that.
  const bool clickable = !trimmed.empty() && u == 0.0f;
  gui::Response tick = ui.interact(box, timer_screen_id(ui).with("goal-tick"),
                                   clickable ? gui::Sense::clicks() : gui::Sense::hover());
  if (clickable && tick.hovered) ctx.set_cursor_icon(gui::CursorIcon::PointingHand);
  if (clickable && tick.clicked) {
    // t was read before the click, so this frame keeps the old time; after a new tick the check
    // mark starts growing in a later frame.
    set_goal_done(state, !state.goal_done, now, today);
    // The first frame of the celebration must not wait for the next input.
    if (state.goal_done_at) ctx.request_repaint();
  }

  // Tick box.
  if (auto ink = style_ink(style)) {
    row.rect(box, gui::CornerRadius::same(8), to_color32(theme.surface), gui::Stroke(1.3f, *ink),
             gui::StrokeKind::Outside);
  } else {
    // Hovering over a goal that is not yet ticked previews the green outline.
    const bool green = state.goal_done || (tick.hovered && !trimmed.empty());
    const gui::Color32 outline =
        green ? tick_green(theme) : mix_color(theme.background, theme.muted, 0.45f);
    row.rect(box, gui::CornerRadius::same(8), to_color32(theme.surface), gui::Stroke(1.0f, outline),
             gui::StrokeKind::Inside);
  }

  // Goal text, greying while the strike is drawn.
  row.galley({text_left, b.y - 1.0f - galley->size().y / 2.0f}, galley,
             mix_color(theme.text, theme.text_dim, g));

  if (state.goal_done) {
    std::vector<Pos2> mark = check_mark_points(b, t);
    if (!mark.empty()) row.line(std::move(mark), gui::Stroke(2.6f, tick_green(theme)));
    // The strike overhangs the text by 3 on each side. These ends also serve as the line from
    // which the odd particles start.
    const Pos2 strike_from{text_left - 3.0f, b.y + 1.0f};
    const Pos2 strike_to{text_left + text_width + 3.0f, b.y + 1.0f};
    if (g > 0.0f) paint_strike(row, theme, strike_from, strike_to, g);

    // Taken from the context rather than copied from row, so the row's fading opacity is not
    // applied to the burst.
    gui::Painter burst = ctx.layer_painter(burst_layer());
    if (auto circle = expanding_circle(t)) {
      burst.circle_stroke(b, circle->radius,
                          gui::Stroke(circle->width, scale_color(theme.short_break, circle->fade)));
    }
    for (const BurstParticle& particle : burst_particles(t, b, strike_from, strike_to)) {
      paint_burst_particle(burst, style, particle, theme);
    }
  }

  if (trimmed.empty()) {
    tick.on_hover_text("Type a goal to tick it off");
  } else if (state.goal_done) {
    tick.on_hover_text("Goal achieved");
  } else {
    tick.on_hover_text("Tick off your goal");
  }
}

void hold_celebration_at(AppState& state, float seconds, Instant now) {
  // NaN needs its own test, since comparing it with 0 is false.
  if (std::isnan(seconds) || seconds < 0) seconds = 0;
  auto back = std::chrono::duration<double>(seconds);
  // The size limit comes first so that the casts see only bounded values; infinity fails it and
  // clears the tick. The second test is now - back >= min with back moved across, so that the
  // check does not itself run below the earliest time.
  if (back.count() < 1e9 &&
      now.time_since_epoch() >= Duration::min() + std::chrono::duration_cast<Duration>(back)) {
    state.goal_done_at = now - std::chrono::duration_cast<Duration>(back);
  } else {
    state.goal_done_at.reset();
  }
}

std::vector<ConfettiPiece> confetti_pieces(const gui::Rect& rect, const Theme& theme, float t) {
  std::vector<ConfettiPiece> pieces;
  if (t < 0 || t >= 2.8f) return pieces;
  const float p = t / 2.8f;
  // Full colour for the first 70 %, up to 1.96 s, then linear: t = 2.38 gives p = 0.85 and a fade
  // of 0.5.
  const float fade = p <= 0.7f ? 1.0f : (1 - p) / 0.3f;
  const float h_total = rect.height(), w_total = rect.width();
  constexpr float kTau = 2 * std::numbers::pi_v<float>;
  std::uint32_t x = 795749137u;
  for (std::size_t i = 0; i < 90; ++i) {
    std::uint32_t r[8];
    // All eight draws happen before a piece can be skipped; drawing fewer for a hidden piece would
    // shift the numbers of those after it.
    for (auto& v : r) v = xorshift(x);
    // Staggers the starts over up to 0.84 s; a piece that has not started yet is left out.
    const float tau = t - 2.8f * 0.3f * unit(r[1]);
    if (tau <= 0) continue;
    // Starts 12 above the top edge and speeds up. The factor from 0.75 to 1.3 gives each piece its
    // own pace: after one second the slowest has fallen 0.345 of the height.
    const float y =
        rect.min.y - 12 + (0.1f * tau * tau + 0.36f * tau) * (0.75f + 0.55f * unit(r[2])) * h_total;
    if (y > rect.max.y + 12) continue;
    const float phi = kTau * unit(r[5]);
    // Starting columns reach 3 % past both sides, and each piece sways by 6 to 18 around its own.
    const float px = rect.min.x + w_total * (1.06f * unit(r[0]) - 0.03f) +
                     (6 + 12 * unit(r[3])) * std::sin(3.5f * tau + phi);
    const float theta = phi + (4 + 7 * unit(r[4])) * tau;
    // Squeezes the height between 0.2 and 1 so the piece seems to tumble; the floor of 0.2 keeps
    // it from collapsing to a line.
    const float flip = 0.2f + 0.8f * std::fabs(std::cos(1.3f * theta));
    const float hw = 2.5f + 2 * unit(r[6]);
    const float hh = (4.5f + 3 * unit(r[7])) * flip;
    gui::Color32 base = i % 7 == 0 ? to_color32(theme.accent) : kConfettiPalette[i % 6];
    ConfettiPiece piece{i, {}, scale_color(base, fade)};
    const float c = std::cos(theta), s = std::sin(theta);
    const gui::Vec2 offsets[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (int k = 0; k < 4; ++k) {
      const gui::Vec2 o = offsets[k];
      // Turns the corner by theta about the piece's centre; the offsets run round the rectangle,
      // so the outline does not cross itself.
      piece.corners[k] = {px + o.x * c - o.y * s, y + o.x * s + o.y * c};
    }
    pieces.push_back(piece);
  }
  return pieces;
}

bool draw_confetti(gui::Painter& painter, const gui::Rect& rect, const Theme& theme, float t) {
  if (t < 0 || t >= 2.8f) return false;
  for (const auto& piece : confetti_pieces(rect, theme, t)) {
    painter.polygon({piece.corners, piece.corners + 4}, piece.color, gui::PathStroke{});
  }
  // True means the time is within the run, not that something was painted: at t = 0 no piece has
  // started, yet the result is true.
  return true;
}

}  // namespace quill::ui
