/*
 * Draws the page that edits one theme draft held in an optional slot, and converts between that
 * draft's stored colours and its slider positions. Each frame reads and writes the draft directly:
 * the name field, the style buttons and the colour rows all change it, while the config is touched
 * only by a successful save. One set of hue, saturation, brightness and hex text in the draft
 * serves whichever colour row is open, so it is reloaded whenever a row is clicked. The two
 * buttons run last because they may empty the slot that the rest of the page refers to.
 */
#include "ui/pages/theme_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gui/bidi.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/text_edit.h"
#include "records/catalogue.h"
#include "records/text.h"
#include "ui/kit/colors.h"
#include "ui/kit/slider_keys.h"

namespace quill::ui {

namespace {

using gui::Color32;
using gui::Rect;
using gui::RichText;

// A pointer to member lets the rows, the look comparison and the preset copy all run over one
// table instead of naming each colour.
struct ColorRole {
  const char* label;
  Color Theme::*member;
};

// The index into this table is what `picked_role` and the `role` parameters hold, and the order is
// the order of the rows. A colour left out would have no row, would not count in same_look and
// would not be copied by switch_style.
constexpr std::array<ColorRole, 9> kRoles{{
    {"Focus", &Theme::focus},
    {"Short Break", &Theme::short_break},
    {"Long Break", &Theme::long_break},
    {"Background", &Theme::background},
    {"Surface", &Theme::surface},
    {"Muted / Outlines", &Theme::muted},
    {"Text", &Theme::text},
    {"Secondary Text", &Theme::text_dim},
    {"Accent", &Theme::accent},
}};

// style_picker finds a choice by row * 2 + col, so the third entry is the first cell of the second
// row.
struct StyleChoice {
  const char* label;
  ThemeStyle style;
};

// Two rows of two.
constexpr std::array<StyleChoice, 4> kStyleChoices{{
    {"Light / Dark", ThemeStyle::Standard},
    {"Pencil Art", ThemeStyle::PencilArt},
    {"Sketch", ThemeStyle::Sketch},
    {"Editorial", ThemeStyle::Editorial},
}};

constexpr float kColorRowHeight = 30.0f;
constexpr float kPickerRowHeight = 26.0f;
constexpr float kTrackLeftInset = 78.0f;
// Equal to the knob's radius, so at value 1 the knob ends exactly at the row's right edge.
constexpr float kTrackRightInset = 8.0f;
constexpr int kTrackSteps = 48;

// The comparison is exact, so names that differ only in case count as different.
bool catalogue_has(const std::vector<Theme>& themes, const std::string& name) {
  for (const Theme& t : themes) {
    if (t.name == name) return true;
  }
  return false;
}

// Style and all nine colours equal; names are not compared.
bool same_look(const Theme& a, const Theme& b) {
  if (a.style != b.style) return false;
  return std::all_of(kRoles.begin(), kRoles.end(),
                     [&](const ColorRole& r) { return a.*r.member == b.*r.member; });
}

void pointing_hand_if_hovered(gui::Ui& ui, const gui::Response& r) {
  if (r.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
}

// The label ink of a button filled with the accent.
Color32 accent_label_color(const Theme& current) {
  return current.style == ThemeStyle::Editorial ? EDITORIAL_INK : to_color32(current.surface);
}

// The minimum size is the cell's own size, so the button fills the cell however short its label
// is.
gui::Response accent_button(gui::Ui& ui, const Rect& rect, const char* label,
                            const Theme& current) {
  gui::Response r =
      ui.put(rect, gui::Button(RichText(label).size(14.0f).color(accent_label_color(current)))
                       .fill(to_color32(current.accent))
                       .min_size(rect.size()));
  pointing_hand_if_hovered(ui, r);
  return r;
}

gui::Response plain_button(gui::Ui& ui, const Rect& rect, const char* label, const Theme& current) {
  gui::Response r =
      ui.put(rect, gui::Button(RichText(label).size(14.0f).color(to_color32(current.text)))
                       .min_size(rect.size()));
  pointing_hand_if_hovered(ui, r);
  return r;
}

// A full-width row split into two cells with 8 points between them.
std::pair<Rect, Rect> two_cells(gui::Ui& ui, float height) {
  const Rect row = ui.allocate_space({ui.available_width(), height});
  // A row 308 wide gives cells of 150: the left one from 0 to 150, the right one from 158 to 308.
  const float w = (row.width() - 8.0f) / 2.0f;
  return {Rect::from_min_size(row.min, {w, height}),
          Rect::from_min_max({row.max.x - w, row.min.y}, row.max)};
}

void dim_label(gui::Ui& ui, const char* text, float size, const Theme& current) {
  ui.label(RichText(text).size(size).color(to_color32(current.text_dim)));
}

// The text for the standard style is built from the draft each frame, so the family it names
// follows the background colour as it is edited.
std::string style_description(const Theme& draft) {
  switch (draft.style) {
    case ThemeStyle::Standard:
      return "Flat colours. Listed under " +
             std::string(theme_category_label(theme_category(draft))) +
             " because of its background.";
    case ThemeStyle::PencilArt:
      return "Hand-drawn look: ink outlines, hatching and a sketched timer.";
    case ThemeStyle::Sketch:
      return "Greyscale, with the timer drawn as a hand-sketched chart.";
    case ThemeStyle::Editorial:
      return "Editorial look: serif figures and clean ink outlines.";
  }
  // Reached only by a value outside the four styles; the caption is then empty.
  return {};
}

// Only the style and, for an untouched preset, the colours are written, so the name the user typed
// survives the switch. A draft of a stored theme carries no presets and keeps its colours in every
// case.
void switch_style(ThemeDraft& draft, ThemeStyle style) {
  if (draft.theme.style == style) return;
  // An untouched preset follows the style; colours the user changed stay.
  if (draft.presets) {
    const auto& presets = *draft.presets;
    // The presets are indexed by the style's numeric value, the same numbering new_theme_draft
    // fills them with. This test must come before the style is changed, since it compares against
    // the preset of the old style.
    if (same_look(draft.theme, presets[static_cast<std::size_t>(draft.theme.style)])) {
      const Theme& next = presets[static_cast<std::size_t>(style)];
      for (const ColorRole& r : kRoles) draft.theme.*r.member = next.*r.member;
    }
  }
  draft.theme.style = style;
}

void style_picker(gui::Ui& ui, ThemeDraft& draft, const Theme& current) {
  for (std::size_t row = 0; row < 2; ++row) {
    const auto [left, right] = two_cells(ui, 30.0f);
    for (std::size_t col = 0; col < 2; ++col) {
      const StyleChoice& choice = kStyleChoices[row * 2 + col];
      const Rect& cell = col == 0 ? left : right;
      const bool selected = draft.theme.style == choice.style;
      gui::Response r = selected ? accent_button(ui, cell, choice.label, current)
                                 : plain_button(ui, cell, choice.label, current);
      if (r.clicked) switch_style(draft, choice.style);
    }
  }
}

void color_row(gui::Ui& ui, ThemeDraft& draft, std::uint8_t role, const Theme& current) {
  // The whole row takes the click, not just the swatch.
  auto [row, response] =
      ui.allocate_exact_size({ui.available_width(), kColorRowHeight}, gui::Sense::clicks());
  const Color color = draft.theme.*kRoles[role].member;
  const float cy = row.center().y;
  gui::Painter painter = ui.painter();
  painter.text({row.min.x, cy}, gui::kLeftCenter, kRoles[role].label,
               gui::FontId::proportional(14.0f), to_color32(current.text));
  const Rect swatch = Rect::from_min_max({row.max.x - 40.0f, cy - 10.0f}, {row.max.x, cy + 10.0f});
  painter.rect(swatch, gui::CornerRadius::same(5), to_color32(color),
               gui::Stroke(1.0f, mix_color(current.surface, current.text, 0.35f)));
  painter.text({swatch.min.x - 10.0f, cy}, gui::kRightCenter, color_to_hex(color),
               gui::FontId::proportional(12.0f), to_color32(current.text_dim));
  pointing_hand_if_hovered(ui, response);
  if (response.clicked) {
    // A second click on the open row folds its picker; a click on another row moves the picker
    // there, so at most one is open.
    if (draft.picked_role == role) {
      draft.picked_role.reset();
    } else {
      draft.picked_role = role;
    }
    // The slider values still belong to the row opened before. theme_editor draws the picker right
    // after this row in the same frame, so they have to be replaced here.
    load_color_into_picker(draft, color);
  }
}

// One slider row of the picker; `gradient` gives the track's colour at 0..1. True when the
// value changed.
template <class Gradient>
bool picker_slider(gui::Ui& ui, const char* label, float& value, Gradient gradient, Color32 outline,
                   const Theme& current) {
  auto [row, response] = ui.allocate_exact_size({ui.available_width(), kPickerRowHeight},
                                                gui::Sense::click_and_drag());
  const float left = row.min.x + kTrackLeftInset;
  const float right = row.max.x - kTrackRightInset;
  const float width = right - left;
  const float cy = row.center().y;
  bool changed = false;
  if (response.is_pointer_button_down_on && response.interact_pointer_pos) {
    // With a track from 78 to 378, a pointer at 153 gives 75 / 300 = 0.25. A track with no width
    // gives 0 instead of dividing by zero.
    float t = width > 0 ? (response.interact_pointer_pos->x - left) / width : 0.0f;
    // Dragging past either end holds the value at 0 or 1; a result that is not a number fails the
    // comparison and becomes 0.
    t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    // Holding the pointer still reports no change, so the caller does not rewrite the colour on
    // every frame of a press.
    changed = t != value;
    value = t;
  } else if (response.has_focus && response.enabled) {
    // By keys: a hundredth a step, a tenth a page.
    if (const auto keyed = take_slider_keys(ui.ctx(), value, 0.0, 1.0, {0.01, 0.1})) {
      const auto t = static_cast<float>(*keyed);
      changed = t != value;
      value = t;
    }
  }

  gui::Painter painter = ui.painter();
  painter.text({row.min.x, cy}, gui::kLeftCenter, label, gui::FontId::proportional(12.5f),
               to_color32(current.text_dim));
  // The gradient is drawn as 48 flat strips, each coloured at its middle: the first at 0.5 / 48,
  // the last at 47.5 / 48. Each strip runs half a point into the next so no gap shows between
  // them.
  const float step = width / kTrackSteps;
  for (int i = 0; i < kTrackSteps; ++i) {
    const float x0 = left + static_cast<float>(i) * step;
    const float x1 = left + static_cast<float>(i + 1) * step + 0.5f;
    const float t = (static_cast<float>(i) + 0.5f) / kTrackSteps;
    painter.rect_filled(Rect::from_min_max({x0, cy - 5.0f}, {x1, cy + 5.0f}), gui::CornerRadius{},
                        to_color32(gradient(t)));
  }
  painter.rect_stroke(Rect::from_min_max({left, cy - 5.0f}, {right, cy + 5.0f}),
                      gui::CornerRadius::same(2), gui::Stroke(1.0f, outline));
  // Uses the value as just updated, so the knob follows the pointer within the same frame. It is
  // painted after the track and its outline to lie on top of them.
  const gui::Pos2 knob{left + value * width, cy};
  painter.circle_filled(knob, 8.0f, Color32::kWhite);
  painter.circle_filled(knob, 5.5f, to_color32(gradient(value)));
  painter.circle_stroke(knob, 8.0f, gui::Stroke(1.0f, Color32::from_black_alpha(140)));
  pointing_hand_if_hovered(ui, response);
  return changed;
}

void color_picker(gui::Ui& ui, ThemeDraft& draft, std::uint8_t role, const Theme& current) {
  // The tracks show the values the picker started the frame with.
  const float hue = draft.hue, saturation = draft.saturation, brightness = draft.brightness;
  // The saturation track is drawn with a brightness of at least 0.35, so its colours can still be
  // told apart when the edited colour is nearly black. Only the track and knob are affected, not
  // the stored colour.
  const Color32 outline = mix_color(current.surface, current.text, 0.35f);
  bool changed = false;
  changed |= picker_slider(
      ui, "Hue", draft.hue, [](float t) { return hsv_color(t, 1.0f, 1.0f); }, outline, current);
  changed |= picker_slider(
      ui, "Saturation", draft.saturation,
      [&](float t) { return hsv_color(hue, t, std::max(brightness, 0.35f)); }, outline, current);
  changed |= picker_slider(
      ui, "Brightness", draft.brightness, [&](float t) { return hsv_color(hue, saturation, t); },
      outline, current);
  // The colour is computed from the sliders and never read back into them here. At brightness 0
  // the stored colour is black, yet hue and saturation stay in the draft, so raising the
  // brightness brings the same tint back.
  if (changed) {
    const Color color = hsv_color(draft.hue, draft.saturation, draft.brightness);
    draft.theme.*kRoles[role].member = color;
    draft.hex_text = color_to_hex(color);
  }
}

void hex_color_field(gui::Ui& ui, ThemeDraft& draft, std::uint8_t role, const Theme& current) {
  const gui::FontId font = gui::FontId::proportional(13.0f);
  const gui::Margin margin{8.0f, 8.0f, 5.0f, 5.0f};
  // The row is sized from the font's line height plus the field's own margins, so the text field
  // fits it exactly.
  const float height = ui.ctx().fonts()->row_height(font) + margin.top + margin.bottom;
  const Rect row = ui.allocate_space({ui.available_width(), height});
  const Rect label = ui.painter().text({row.min.x, row.center().y}, gui::kLeftCenter, "Hex", font,
                                       to_color32(current.text_dim));
  const float x = label.max.x + ui.spacing().item_spacing.x;
  const Rect field = Rect::from_min_max({x, row.min.y}, {x + 90.0f, row.max.y});
  gui::TextEdit edit = gui::TextEdit::singleline(draft.hex_text);
  // One id serves all roles, since only the open row has a hex field. Seven characters leave room
  // for a hash and six digits.
  edit.id(ui.id().with("theme-hex")).font(font).margin(margin).desired_width(90.0f).char_limit(7);
  const gui::Response r = ui.put(field, std::move(edit));
  if (!r.changed) return;
  // Text that does not parse, such as a half-typed value, leaves the colour and the sliders as
  // they were.
  if (const auto color = parse_hex_color(draft.hex_text)) {
    draft.theme.*kRoles[role].member = *color;
    // The field keeps what was typed.
    std::string typed = draft.hex_text;
    // This call also overwrites the hex text with its standard form, which would change the field
    // under the user's typing; hence the copy taken before and put back after.
    load_color_into_picker(draft, *color);
    draft.hex_text = std::move(typed);
  }
}

void close_editor(std::optional<ThemeDraft>& draft_slot,
                  std::optional<ThemeCategory>& gallery_family, const Config& config) {
  draft_slot.reset();
  // Read from the config after any save, so a saved theme opens its own family, while Cancel opens
  // that of the theme that was active already.
  gallery_family = theme_category(active_theme(config));
}

// Stores the draft and makes it active; false (with the draft's error set) when the name is
// empty or taken.
bool save_draft(ThemeDraft& draft, Config& config) {
  const std::string name(trim_white_space(draft.theme.name));
  if (name.empty()) {
    draft.error = "Give the theme a name.";
    return false;
  }
  // The list covers built-in and custom themes. A new draft has no stored name, so any taken name
  // is refused; an edited theme may keep its own.
  if (catalogue_has(all_themes(config), name) && draft.stored_name != name) {
    draft.error = "A theme named \xE2\x80\x9C" + gui::isolate_outside_text(name) +
                  "\xE2\x80\x9D already exists.";
    return false;
  }
  Theme theme = draft.theme;
  theme.name = name;
  auto& customs = config.custom_themes;
  auto stored = customs.end();
  if (draft.stored_name) {
    // The theme at the draft's place, so that of two with one name the edited one is replaced;
    // the first of that name when the list changed meanwhile.
    const auto at = draft.stored_position;
    // If positions 0 and 1 both hold the name "Dusk" and the second is edited, position 1 is
    // replaced. The bounds and name checks guard against a position that has gone stale.
    if (at && *at < customs.size() && customs[*at].name == *draft.stored_name) {
      stored = customs.begin() + static_cast<std::ptrdiff_t>(*at);
    } else {
      stored = std::find_if(customs.begin(), customs.end(),
                            [&](const Theme& t) { return t.name == *draft.stored_name; });
    }
  }
  // A new draft, or an edited theme that is no longer in the list, is appended.
  if (stored != customs.end()) {
    *stored = std::move(theme);
  } else {
    customs.push_back(std::move(theme));
  }
  config.theme = name;
  return true;
}

void theme_editor_buttons(gui::Ui& ui, std::optional<ThemeDraft>& draft_slot,
                          std::optional<ThemeCategory>& gallery_family, AppState& state,
                          const Theme& current) {
  const auto [left, right] = two_cells(ui, 32.0f);
  if (plain_button(ui, left, "Cancel", current).clicked) {
    close_editor(draft_slot, gallery_family, state.config);
    // The slot is empty from here on, so the save below, which dereferences it, must not run.
    return;
  }
  // The name check runs only on a click. When it fails the editor stays open, and the message
  // appears from the next frame, because the error label is drawn above the buttons.
  if (accent_button(ui, right, "Save Theme", current).clicked &&
      save_draft(*draft_slot, state.config)) {
    close_editor(draft_slot, gallery_family, state.config);
  }
}

// sRGB encoding of a linear channel to 8 bits; NaN reads as 0.
std::uint8_t encode_srgb(float x) {
  // Written as a negated comparison so that NaN, for which every comparison is false, lands here
  // as well.
  if (!(x > 0.0f)) return 0;
  if (x > 1.0f) return 255;
  // The standard sRGB curve with its constants multiplied by 255. For 0.5 it gives about 187.5,
  // and adding a half before truncation makes that 188.
  const float v = x <= 0.0031308f ? 3294.6f * x : 269.025f * std::pow(x, 1.0f / 2.4f) - 14.025f;
  return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

float decode_srgb(std::uint8_t c) {
  const float v = c;
  // Inverse of encode_srgb. Bytes up to 10 lie on the straight part of the curve, as 0.0031308 *
  // 3294.6 is about 10.3.
  return c <= 10 ? v / 3294.6f : std::pow((v + 14.025f) / 269.025f, 2.4f);
}

}  // namespace

void new_theme_draft(std::optional<ThemeDraft>& slot, const Config& config) {
  const std::vector<Theme> themes = all_themes(config);
  std::string name = "My Theme";
  // Numbering starts at 2 and stops at the first free name; the catalogue is finite, so the loop
  // ends.
  for (unsigned n = 2; catalogue_has(themes, name); ++n) name = "My Theme " + std::to_string(n);

  const Theme active = active_theme(config);
  std::array<Theme, 4> presets;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const auto style = static_cast<ThemeStyle>(i);
    presets[i] = active.style == style ? active : default_theme_for_style(style);
    // All presets share the draft's name, including the one copied from the active theme, so the
    // new theme never starts under that theme's name.
    presets[i].name = name;
  }
  ThemeDraft draft;
  // A new draft starts in the style numbered 0, whatever style the active theme has.
  draft.theme = presets[0];
  draft.presets = presets;
  slot = std::move(draft);
}

ThemeDraft edit_theme_draft(const Theme& custom, std::size_t position) {
  ThemeDraft draft;
  draft.theme = custom;
  draft.stored_name = custom.name;
  draft.stored_position = position;
  return draft;
}

// Works in linear light and encodes at the end. Hue 0.25 at full saturation and brightness gives
// sector 1 and f = 0.5, so red is 0.5, green 1 and blue 0, stored as 188, 255, 0.
Color hsv_color(float hue, float saturation, float brightness) {
  // A hue that is not a number has no fraction to keep.
  const float h = std::isfinite(hue) ? hue - std::floor(hue) : 0.0f;
  const float s = std::clamp(saturation, 0.0f, 1.0f);
  const float v = brightness;
  const float h6 = 6.0f * h;
  const float whole = std::floor(h6);
  // Hue 1 wraps to 0 and gives the same red. The remainder also covers a fraction that rounds up
  // to 1, where the sector would otherwise be 6.
  const int sector = static_cast<int>(whole) % 6;
  const float f = h6 - whole;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  float r = 0, g = 0, b = 0;
  switch (sector) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  return Color{encode_srgb(r), encode_srgb(g), encode_srgb(b), 255};
}

void load_color_into_picker(ThemeDraft& draft, Color color) {
  const float r = decode_srgb(color.r), g = decode_srgb(color.g), b = decode_srgb(color.b);
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  draft.brightness = max;
  // Black has no maximum to divide by, so its saturation is set to 0.
  draft.saturation = max == 0.0f ? 0.0f : 1.0f - min / max;
  float hue = 0.0f;
  // Greys have no hue and are given 0; skipping them also avoids dividing by zero.
  if (max != min) {
    const float d = 6.0f * (max - min);
    if (r == max) {
      hue = (g - b) / d;
    } else if (g == max) {
      hue = (b - r) / d + 1.0f / 3.0f;
    } else {
      hue = (r - g) / d + 2.0f / 3.0f;
    }
    // The red case can be negative: magenta gives (0 - 1) / 6, about -0.167, which becomes 0.833.
    // Adding 1 and dropping the whole part keeps the hue within one turn.
    hue += 1.0f;
    hue -= std::floor(hue);
  }
  draft.hue = hue;
  draft.hex_text = color_to_hex(color);
}

void theme_editor(gui::Ui& ui, std::optional<ThemeDraft>& draft_slot,
                  std::optional<ThemeCategory>& gallery_family, AppState& state,
                  const Theme& current) {
  if (!draft_slot) return;
  ThemeDraft& draft = *draft_slot;

  dim_label(ui, "Name", 13.0f, current);
  const gui::Id name_id = ui.id().with("theme-name");
  // The request is cleared as it is read, so the name field takes the focus once and not on every
  // frame. The id must be the one given to the field below.
  if (std::exchange(draft.focus_name, false)) ui.ctx().move_focus(name_id);
  ui.add(gui::TextEdit::singleline(draft.theme.name)
             .id(name_id)
             .desired_width(std::numeric_limits<float>::infinity())
             .margin(gui::Margin{8.0f, 8.0f, 6.0f, 6.0f}));

  ui.add_space(6);
  dim_label(ui, "Style", 13.0f, current);
  style_picker(ui, draft, current);
  ui.add(
      gui::Label(
          RichText(style_description(draft.theme)).size(12.0f).color(to_color32(current.text_dim)))
          .wrap(true));
  ui.add_space(6);

  for (std::uint8_t role = 0; role < kRoles.size(); ++role) {
    color_row(ui, draft, role, current);
    // Tested after color_row, so a click there opens or folds the picker in the same frame.
    if (draft.picked_role != role) continue;
    color_picker(ui, draft, role, current);
    ui.add_space(4);
    hex_color_field(ui, draft, role, current);
    ui.add_space(6);
  }

  if (draft.error) {
    ui.add_space(4);
    ui.add(
        gui::Label(RichText(*draft.error).size(12.5f).color(to_color32(current.focus))).wrap(true));
  }

  ui.add_space(8);
  // Must stay last: Cancel or a successful save destroys the draft, and the `draft` reference
  // above is no longer valid afterwards.
  theme_editor_buttons(ui, draft_slot, gallery_family, state, current);
}

}  // namespace quill::ui
