/*
 * Lays out, senses and paints the small controls in immediate mode: each call claims its room,
 * reads the response, changes the caller's value if needed and paints the result in that order, so
 * a change shows in the same frame. The text buttons share one helper for layout and hover colour,
 * and its size rule also serves the empty placeholder. The slider turns pointer positions into
 * values with slider_value_at and keys with take_slider_keys. Values stay with the caller.
 */
#include "ui/kit/widgets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/kit/colors.h"
#include "ui/kit/slider_keys.h"

namespace quill::ui {
namespace {

using gui::Color32;
using gui::CornerRadius;
using gui::Pos2;
using gui::Rect;
using gui::Response;
using gui::Sense;
using gui::Stroke;

// A float as a whole number the way a saturating cast does it: truncated, NaN as 0.
std::int32_t saturating_i32(float v) {
  // NaN has to go first: it fails both comparisons below, and casting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  // The largest 32-bit integer, 2147483647, becomes 2147483648 as a float, so the test must be >=
  // to keep that value away from the cast.
  if (v >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(v);
}

void pointing_hand_if_hovered(gui::Ui& ui, const Response& r) {
  if (r.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
}

std::shared_ptr<const gui::Galley> label_galley(gui::Ui& ui, std::string_view label,
                                                float font_size) {
  // The size is needed before the hover state is known, so the colour is left open here and handed
  // over when the galley is painted.
  return ui.painter().layout_no_wrap(std::string(label), gui::FontId::proportional(font_size),
                                     Color32::kPlaceholder);
}

gui::Vec2 label_button_size(const gui::Galley& galley) {
  // Since the text is centred, this leaves 4 points at each side and 3 above and below.
  return galley.size() + gui::Vec2{8, 6};
}

Response label_button(gui::Ui& ui, std::string_view label, float font_size, Color32 normal,
                      Color32 hovered) {
  auto galley = label_galley(ui, label, font_size);
  auto [rect, response] = ui.allocate_exact_size(label_button_size(*galley), Sense::clicks());
  Color32 color = response.hovered ? hovered : normal;
  ui.painter().galley(rect.center() - galley->size() * 0.5f, galley, color);
  pointing_hand_if_hovered(ui, response);
  return response;
}

}  // namespace

// The id joins the surrounding ui's id, the icon and the left edge cut to whole points, so two
// buttons with the same icon in one ui need left edges that differ after the cut.
Response icon_button(gui::Ui& ui, const Rect& rect, Icon icon, const Theme& theme, bool selected) {
  // Equal icons at different places (the back button of two pages) stay distinct.
  gui::Id id = ui.id().with(static_cast<std::uint8_t>(icon)).with(saturating_i32(rect.min.x));
  // Only the visible part of the rectangle reacts, while the icon is still centred on the whole of
  // it, so scrolling a button half out of view does not shift its drawing.
  Response response = ui.interact(rect.intersect(ui.clip_rect()), id, Sense::clicks());
  pointing_hand_if_hovered(ui, response);
  Color32 color = to_color32(selected || response.hovered ? theme.text : theme.text_dim);
  gui::Painter painter = ui.painter();
  paint_icon(painter, icon, color, rect.center());
  return response;
}

bool switch_row(gui::Ui& ui, std::string_view label, bool& value, const Theme& theme) {
  auto [row, response] =
      ui.allocate_exact_size({ui.available_width(), kSwitchRowHeight}, Sense::clicks());
  bool toggled = false;
  // The value flips before anything is painted, so the animation below already heads for the new
  // state in this frame.
  if (response.clicked) {
    value = !value;
    toggled = true;
  }
  gui::Painter painter = ui.painter();
  float cy = row.center().y;
  painter.text({row.min.x, cy}, gui::kLeftCenter, std::string(label),
               gui::FontId::proportional(14.5f), to_color32(theme.text));

  float t = ui.ctx().animate_bool(response.id, value);
  Rect track = Rect::from_min_max({row.max.x - 36.0f, cy - 9.0f}, {row.max.x, cy + 9.0f});
  Color32 off = mix_color(theme.surface, theme.muted, 0.6f);
  painter.rect_filled(track, CornerRadius::same(9), mix_color(off, to_color32(theme.accent), t));
  // The knob's centre moves between points 9 inside each end of the track: on a track from 100 to
  // 136 it goes from 109 to 127 and is at 118 halfway.
  Pos2 knob{(track.min.x + 9.0f) * (1.0f - t) + (track.max.x - 9.0f) * t, cy};
  painter.circle_filled(knob, 6.5f, to_color32(theme.surface));
  if (auto ink = style_ink(theme.style)) {
    painter.rect_stroke(track, CornerRadius::same(9), Stroke(1.4f, *ink), gui::StrokeKind::Outside);
    painter.circle_stroke(knob, 6.5f, Stroke(1.2f, *ink));
  }
  pointing_hand_if_hovered(ui, response);
  return toggled;
}

// On a row from 0 to 218 the track runs from 9 to 209. A press at 59 is a quarter of the way, and
// for 0..10 that is 2.5, which rounds to 3.
std::uint32_t slider_value_at(float pointer_x, float left, float right, std::uint32_t minimum,
                              std::uint32_t maximum) {
  float x0 = left + kSliderInset, x1 = right - kSliderInset;
  // A row narrower than its two insets has no track: every press is at the start.
  float t = x1 > x0 ? (pointer_x - x0) / (x1 - x0) : 0.0f;
  // Written as a test for > 0 so that NaN, which fails it, lands at the start along with presses
  // left of the track.
  t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
  // Doubles hold every 32-bit value exactly, which floats do not above 2^24, and the difference
  // cannot wrap as an unsigned one would.
  double span = static_cast<double>(maximum) - static_cast<double>(minimum);
  double v = static_cast<double>(minimum) + std::round(span * static_cast<double>(t));
  return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

SliderChange int_slider(gui::Ui& ui, std::uint32_t& value, std::uint32_t minimum,
                        std::uint32_t maximum, Color32 fill, const Theme& theme,
                        std::uint32_t page_step) {
  auto [row, response] =
      ui.allocate_exact_size({ui.available_width(), kSliderRowHeight}, Sense::click_and_drag());
  float x0 = row.min.x + kSliderInset, x1 = row.max.x - kSliderInset, y = row.center().y;
  // The pointer is applied before the keys and the painting, so the knob is drawn where the press
  // put it.
  if (response.is_pointer_button_down_on && response.interact_pointer_pos) {
    value =
        slider_value_at(response.interact_pointer_pos->x, row.min.x, row.max.x, minimum, maximum);
  }
  SliderChange change;
  change.committed = response.drag_stopped || response.clicked;
  // While a drag is under way the pointer alone sets the value, and the keys stay in the frame's
  // events.
  if (response.has_focus && response.enabled && !response.dragged) {
    // The larger of the two bounds is passed as the upper one because the clamp inside requires
    // them in order.
    const auto keyed = take_slider_keys(ui.ctx(), value, minimum, std::max(minimum, maximum),
                                        {1.0, static_cast<double>(page_step)});
    if (keyed) {
      value = static_cast<std::uint32_t>(*keyed);
      change.keyed = true;
    }
  }

  gui::Painter painter = ui.painter();
  // The line spans the whole row while the knob's centre keeps to the insets, so at either end a
  // knob of radius 9 just touches the row's edge.
  painter.line_segment({row.min.x, y}, {row.max.x, y},
                       Stroke(3.0f, mix_color(theme.surface, theme.muted, 0.35f)));
  // A range of a single value would divide by zero; with 1 instead, a value equal to the minimum
  // puts the knob at the left end.
  double d = maximum == minimum ? 1.0 : static_cast<double>(maximum) - static_cast<double>(minimum);
  // Not clamped here: the caller passes a value within the range, or the knob would be drawn
  // beyond the track.
  double frac = (static_cast<double>(value) - static_cast<double>(minimum)) / d;
  float knob_x = x0 + (x1 - x0) * static_cast<float>(frac);
  painter.line_segment({row.min.x, y}, {knob_x, y}, Stroke(3.0f, fill));
  float radius = response.hovered || response.dragged ? 10.0f : 9.0f;
  painter.circle_filled({knob_x, y}, radius, fill);
  if (auto ink = style_ink(theme.style)) {
    painter.circle_stroke({knob_x, y}, radius, Stroke(1.5f, *ink));
  }
  pointing_hand_if_hovered(ui, response);
  return change;
}

Response text_button(gui::Ui& ui, std::string_view label, const Theme& theme, float font_size) {
  return label_button(ui, label, font_size, to_color32(theme.text), to_color32(theme.accent));
}

Response tinted_text_button(gui::Ui& ui, std::string_view label, const Theme& theme,
                            float font_size) {
  Color32 focus = to_color32(theme.focus);
  return label_button(ui, label, font_size, scale_color(focus, 0.85f), focus);
}

void text_button_space(gui::Ui& ui, std::string_view label, float font_size) {
  // Measures with the same layout and padding as the buttons, so the label and font size must
  // match the button's for the room to be equal.
  ui.allocate_space(label_button_size(*label_galley(ui, label, font_size)));
}

// With a letter spacing of 4 the box is 4 wider than the visible text, and moving it right by 2
// puts the middle of the text on the centre.
void paint_centered_text(gui::Painter& painter, std::string_view text, const gui::FontId& font,
                         Color32 color, Pos2 centre, float letter_spacing) {
  gui::LayoutJob job;
  gui::TextFormat format = gui::TextFormat::simple(font, color);
  format.extra_letter_spacing = letter_spacing;
  job.append(text, 0.0f, format);
  job.break_on_newline = false;
  auto galley = painter.layout_job(job);
  // The spacing after the last character widens the box on the right only.
  Pos2 pos = centre - galley->size() * 0.5f + gui::Vec2{letter_spacing * 0.5f, 0.0f};
  painter.galley(pos, galley, color);
}

void section_heading(gui::Ui& ui, std::string_view heading, const Theme& theme) {
  ui.horizontal([&](gui::Ui& row) {
    row.label(gui::RichText(std::string(heading)).size(16.0f).color(to_color32(theme.text)));
  });
  ui.add_space(6.0f);
}

std::shared_ptr<const gui::Galley> one_line_label(const gui::Painter& painter, std::string text,
                                                  const gui::FontId& font, gui::Color32 color,
                                                  float width) {
  gui::LayoutJob job = gui::LayoutJob::simple(std::move(text), font, color);
  job.sections[0].format.as_written = true;
  job.wrap.max_width = width;
  job.wrap.max_rows = 1;
  // Letting the cut fall inside a word means that one long word still fills the width before the
  // ellipsis.
  job.wrap.break_anywhere = true;
  job.wrap.overflow_character = U'\u2026';
  job.break_on_newline = false;
  return painter.layout_job(job);
}

}  // namespace quill::ui
