#pragma once
// How widgets look and are spaced: the toolkit's style, with dark and light presets.
#include <map>
#include <optional>

#include "gui/color.h"
#include "gui/galley.h"
#include "gui/geometry.h"
#include "gui/stroke.h"

namespace quill::gui {

// The look of a widget in one interaction state.
struct WidgetVisuals {
  // Fill of widgets that need a strong background (a slider's knob, a checkbox).
  Color32 bg_fill;
  // Fill of widgets with a weaker background (buttons).
  Color32 weak_bg_fill;
  // Outline of the widget's frame.
  Stroke bg_stroke;
  CornerRadius corner_radius;
  // Text and icon strokes.
  Stroke fg_stroke;
  // How far the frame grows beyond the widget's rectangle.
  float expansion = 0;

  Color32 text_color() const { return fg_stroke.color; }
  friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct Widgets {
  // Labels, separators and other widgets one cannot interact with.
  WidgetVisuals noninteractive;
  // Interactive widgets at rest.
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  // Pressed, or holding the keyboard.
  WidgetVisuals active;
  // An open menu or combo box.
  WidgetVisuals open;
  friend bool operator==(const Widgets&, const Widgets&) = default;
};

struct Selection {
  Color32 bg_fill;
  Stroke stroke;
  friend bool operator==(const Selection&, const Selection&) = default;
};

// The mark around the widget that Tab gave the keyboard to (never shown after a click).
struct FocusRing {
  Stroke stroke;
  // How far the ring stands outside the widget's rectangle.
  float expand = 2;
  CornerRadius corner_radius;
  friend bool operator==(const FocusRing&, const FocusRing&) = default;
};

struct TextCursorStyle {
  Stroke stroke;
  // A blinking caret needs a frame at every change: off keeps an idle window idle.
  bool blink = false;
  float on_duration = 0.5f;
  float off_duration = 0.5f;
  friend bool operator==(const TextCursorStyle&, const TextCursorStyle&) = default;
};

struct Visuals {
  bool dark_mode = true;
  // Replaces the text colour of labels and widgets that do not set their own.
  std::optional<Color32> override_text_color;
  Widgets widgets;
  Selection selection;
  Color32 hyperlink_color;
  // Barely visible background (striped rows).
  Color32 faint_bg_color;
  // Very dark or very light background, behind text fields.
  Color32 extreme_bg_color;
  Color32 code_bg_color;
  Color32 warn_fg_color;
  Color32 error_fg_color;
  CornerRadius window_corner_radius;
  Color32 window_fill;
  Stroke window_stroke;
  CornerRadius menu_corner_radius;
  Color32 panel_fill;
  TextCursorStyle text_cursor;
  FocusRing focus_ring;
  // Opacity of disabled widgets.
  float disabled_alpha = 0.5f;

  static Visuals dark();
  static Visuals light();

  Color32 text_color() const {
    return override_text_color.value_or(widgets.noninteractive.text_color());
  }
  Color32 weak_text_color() const;
  Color32 strong_text_color() const { return widgets.active.text_color(); }
  friend bool operator==(const Visuals&, const Visuals&) = default;
};

// Scroll bars: solid ones take room beside the content; floating ones lie over it and widen
// while the pointer is near.
struct ScrollStyle {
  bool floating = true;
  float bar_width = 10;
  float handle_min_length = 12;
  // Between the content and the bar.
  float bar_inner_margin = 4;
  // Between the bar and the outer edge of the scroll area.
  float bar_outer_margin = 0;
  // Width of a floating bar while the pointer is away from it.
  float floating_width = 2;
  // Room taken beside the content by a floating bar (0: the bar lies over the content).
  float floating_allocated_width = 0;
  // Draw the handle in the foreground (text) colour instead of a background colour.
  bool foreground_color = true;
  float dormant_background_opacity = 0;
  float active_background_opacity = 0.4f;
  float interact_background_opacity = 0.7f;
  float dormant_handle_opacity = 0;
  float active_handle_opacity = 0.6f;
  float interact_handle_opacity = 1.0f;

  static ScrollStyle floating_bars() { return {}; }
  static ScrollStyle solid();
  // Room a bar takes beside the content.
  float allocated_width() const;
  friend bool operator==(const ScrollStyle&, const ScrollStyle&) = default;
};

struct Margin {
  float left = 0, right = 0, top = 0, bottom = 0;

  static constexpr Margin same(float m) { return {m, m, m, m}; }
  static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
  Vec2 sum() const { return {left + right, top + bottom}; }
  Vec2 left_top() const { return {left, top}; }
  Vec2 right_bottom() const { return {right, bottom}; }
  friend bool operator==(const Margin&, const Margin&) = default;
};

inline Rect shrink_by(const Rect& r, const Margin& m) {
  return {{r.min.x + m.left, r.min.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}};
}
inline Rect expand_by(const Rect& r, const Margin& m) {
  return {{r.min.x - m.left, r.min.y - m.top}, {r.max.x + m.right, r.max.y + m.bottom}};
}

struct Spacing {
  // Between widgets: x in horizontal layouts, y in vertical ones.
  Vec2 item_spacing{8, 3};
  // Between a button's text and its frame.
  Vec2 button_padding{4, 1};
  Margin window_margin = Margin::same(6);
  Margin menu_margin = Margin::same(6);
  float indent = 18;
  // Minimum size of an interactive widget (and the height of a horizontal row).
  Vec2 interact_size{40, 18};
  // Default width of a text field.
  float text_edit_width = 280;
  float tooltip_width = 280;
  ScrollStyle scroll;
  friend bool operator==(const Spacing&, const Spacing&) = default;
};

struct Interaction {
  // Labels whose text can be selected with the pointer.
  bool selectable_labels = true;
  // Seconds the pointer rests on a widget before its hover text shows.
  float tooltip_delay = 0.5f;
  // After a hover text closes, another one within this many seconds shows at once.
  float tooltip_grace_time = 0.2f;
  friend bool operator==(const Interaction&, const Interaction&) = default;
};

enum class TextStyle : std::uint8_t { Small, Body, Monospace, Button, Heading };

struct Style {
  // Font of text that names no font of its own; the text style's font when absent.
  std::optional<FontId> override_font_id;
  std::map<TextStyle, FontId> text_styles;
  Spacing spacing;
  Interaction interaction;
  Visuals visuals;
  // Standard duration of the toolkit's animations, in seconds.
  float animation_time = 1.0f / 12.0f;

  Style();
  FontId font(TextStyle style) const;
  // The visuals of an interactive widget by its state.
  const WidgetVisuals& interact(bool sense_interactive, bool pressed_or_focused,
                                bool hovered) const;
};

}  // namespace quill::gui
