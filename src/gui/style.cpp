/*
 * Builds the toolkit's default look and answers the questions widgets ask of it. The dark and
 * light presets each fill a fresh Visuals by value, and a new Style starts from the dark one
 * together with a table of font sizes. Widgets then read a Style through const lookups that pick a
 * font by text style or a set of visuals by interaction state. Text colours are not stored
 * separately but derived from the widget strokes, so changing a preset's strokes also changes its
 * text.
 */
#include "gui/style.h"

namespace quill::gui {
namespace {

constexpr Color32 gray(std::uint8_t l) {
  return Color32::from_gray(l);
}

WidgetVisuals visuals(Color32 bg, Color32 weak_bg, Stroke bg_stroke, std::uint8_t radius, Stroke fg,
                      float expansion) {
  // Aggregate initialisation goes by position, so this order must match the fields of
  // WidgetVisuals; swapping the two fills would still compile.
  return {bg, weak_bg, bg_stroke, CornerRadius::same(radius), fg, expansion};
}

}  // namespace

Visuals Visuals::dark() {
  Visuals v;
  v.dark_mode = true;
  // The last stroke's colour, gray 140, is also what text_color() returns while no override is
  // set; the active state's white serves strong_text_color() in the same way.
  v.widgets.noninteractive = visuals(gray(27), gray(27), {1, gray(60)}, 2, {1, gray(140)}, 0);
  v.widgets.inactive = visuals(gray(60), gray(60), {}, 2, {1, gray(180)}, 0);
  v.widgets.hovered = visuals(gray(70), gray(70), {1, gray(150)}, 3, {1.5f, gray(240)}, 1);
  v.widgets.active = visuals(gray(55), gray(55), {1, Color32::kWhite}, 2, {2, Color32::kWhite}, 1);
  v.widgets.open = visuals(gray(27), gray(45), {1, gray(60)}, 2, {1, gray(210)}, 0);
  v.selection = {Color32::from_rgb(0, 92, 128), {1, Color32::from_rgb(192, 222, 255)}};
  v.hyperlink_color = Color32::from_rgb(90, 170, 255);
  // With premultiplied alpha 0, source-over blending keeps the whole backdrop and adds 5 to each
  // channel, so a panel of gray 27 shows as 32.
  v.faint_bg_color = Color32::from_rgba_premultiplied(5, 5, 5, 0);
  v.extreme_bg_color = gray(10);
  v.code_bg_color = gray(64);
  v.warn_fg_color = Color32::from_rgb(255, 143, 0);
  v.error_fg_color = Color32::from_rgb(255, 0, 0);
  v.window_corner_radius = CornerRadius::same(6);
  v.window_fill = gray(27);
  v.window_stroke = {1, gray(60)};
  v.menu_corner_radius = CornerRadius::same(6);
  v.panel_fill = gray(27);
  v.text_cursor = {{2, Color32::from_rgb(192, 222, 255)}, false, 0.5f, 0.5f};
  v.focus_ring = {{2, Color32::from_rgb(192, 222, 255)}, 2, CornerRadius::same(6)};
  return v;
}

Visuals Visuals::light() {
  Visuals v;
  v.dark_mode = false;
  v.widgets.noninteractive = visuals(gray(248), gray(248), {1, gray(190)}, 2, {1, gray(80)}, 0);
  v.widgets.inactive = visuals(gray(230), gray(230), {}, 2, {1, gray(60)}, 0);
  v.widgets.hovered = visuals(gray(220), gray(220), {1, gray(105)}, 3, {1.5f, Color32::kBlack}, 1);
  v.widgets.active =
      visuals(gray(165), gray(165), {1, Color32::kBlack}, 2, {2, Color32::kBlack}, 1);
  v.widgets.open = visuals(gray(220), gray(220), {1, gray(160)}, 2, {1, Color32::kBlack}, 0);
  v.selection = {Color32::from_rgb(144, 209, 255), {1, Color32::from_rgb(0, 83, 125)}};
  v.hyperlink_color = Color32::from_rgb(0, 155, 255);
  v.faint_bg_color = Color32::from_rgba_premultiplied(5, 5, 5, 0);
  v.extreme_bg_color = Color32::kWhite;
  v.code_bg_color = gray(230);
  v.warn_fg_color = Color32::from_rgb(255, 100, 0);
  v.error_fg_color = Color32::from_rgb(255, 0, 0);
  v.window_corner_radius = CornerRadius::same(6);
  v.window_fill = gray(248);
  v.window_stroke = {1, gray(190)};
  v.menu_corner_radius = CornerRadius::same(6);
  v.panel_fill = gray(248);
  v.text_cursor = {{2, Color32::from_rgb(0, 83, 125)}, false, 0.5f, 0.5f};
  v.focus_ring = {{2, Color32::from_rgb(0, 83, 125)}, 2, CornerRadius::same(6)};
  return v;
}

Color32 Visuals::weak_text_color() const {
  // Half way from the text colour towards the window's background.
  Color32 t = text_color();
  Color32 bg = window_fill;
  auto mix = [](std::uint8_t a, std::uint8_t b) {
    // The added 1 rounds halves up: dark text 140 over fill 27 gives 168 / 2 = 84. The largest
    // sum, 511, halves to 255 and still fits a byte.
    return static_cast<std::uint8_t>((static_cast<int>(a) + static_cast<int>(b) + 1) / 2);
  };
  // Alpha comes from the text colour alone, so a translucent override stays as translucent.
  return {mix(t.r, bg.r), mix(t.g, bg.g), mix(t.b, bg.b), t.a};
}

ScrollStyle ScrollStyle::solid() {
  // Fields not set below keep the floating defaults, among them the margins and the minimum handle
  // length.
  ScrollStyle s;
  s.floating = false;
  s.bar_width = 6;
  s.floating_width = 6;
  s.foreground_color = false;
  s.dormant_background_opacity = 0;
  s.active_background_opacity = 0;
  s.interact_background_opacity = 0;
  s.dormant_handle_opacity = 0.6f;
  s.active_handle_opacity = 0.6f;
  s.interact_handle_opacity = 1.0f;
  return s;
}

float ScrollStyle::allocated_width() const {
  if (floating) return floating_allocated_width;
  // With the solid preset this is 4 + 6 + 0 = 10.
  return bar_inner_margin + bar_width + bar_outer_margin;
}

Style::Style() {
  visuals = Visuals::dark();
  text_styles = {
      {TextStyle::Small, FontId::proportional(9)},
      {TextStyle::Body, FontId::proportional(12.5f)},
      {TextStyle::Monospace, FontId::monospace(12)},
      {TextStyle::Button, FontId::proportional(12.5f)},
      {TextStyle::Heading, FontId::proportional(18)},
  };
}

FontId Style::font(TextStyle style) const {
  auto it = text_styles.find(style);
  if (it != text_styles.end()) return it->second;
  // A style missing from the map gets the default Body size; override_font_id is not consulted
  // here.
  return FontId::proportional(12.5f);
}

// The tests run in order of precedence, so a widget both pressed and hovered looks active. The
// reference points into this Style and lasts only as long as it does. The open visuals are never
// chosen here.
const WidgetVisuals& Style::interact(bool sense_interactive, bool pressed_or_focused,
                                     bool hovered) const {
  if (!sense_interactive) return visuals.widgets.noninteractive;
  if (pressed_or_focused) return visuals.widgets.active;
  if (hovered) return visuals.widgets.hovered;
  return visuals.widgets.inactive;
}

}  // namespace quill::gui
