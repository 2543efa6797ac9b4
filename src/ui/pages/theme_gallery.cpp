#include "ui/pages/theme_gallery.h"

#include <algorithm>
#include <optional>
#include <string>

#include "gui/bidi.h"
#include "gui/widget_text.h"
#include "gui/widgets/button.h"
#include "records/catalogue.h"
#include "ui/kit/colors.h"
#include "ui/kit/icons.h"
#include "ui/kit/widgets.h"
#include "ui/pages/theme_editor.h"

namespace quill::ui {
namespace {

constexpr float kFamilyCardHeight = 66.0f;
constexpr float kThemeCardHeight = 40.0f;
constexpr float kSwatchRadius = 5.0f;
constexpr float kIconButtonSize = 26.0f;
// Between a cut text and what stands right of it.
constexpr float kTextGap = 8.0f;

// One line from its left-centre point, cut with "…" where it would pass `width`.
void text_left_centred(gui::Painter& painter, std::string text, const gui::FontId& font,
                       gui::Color32 color, gui::Pos2 left_centre, float width) {
  const std::shared_ptr<const gui::Galley> galley =
      one_line_label(painter, std::move(text), font, color, std::max(width, 0.0f));
  painter.galley({left_centre.x, left_centre.y - galley->size().y / 2}, galley, color);
}

void pointing_hand_if_hovered(gui::Ui& ui, const gui::Response& r) {
  if (r.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
}

// The accent marks the active theme's cards; otherwise a card is outlined in its own theme's ink,
// or faintly in the window's colours when its style has none.
gui::Stroke card_outline(bool active, const Theme& own, const Theme& current) {
  if (active) return gui::Stroke(2.0f, to_color32(current.accent));
  if (own.style == ThemeStyle::PencilArt) return gui::Stroke(1.5f, PENCIL_INK);
  if (own.style == ThemeStyle::Editorial) return gui::Stroke(1.5f, EDITORIAL_INK);
  return gui::Stroke(1.0f, mix_color(current.surface, current.muted, 0.5f));
}

// Three swatches on the centre line, from the focus colour on the left to the long break's.
void paint_swatches(gui::Painter& painter, const Theme& theme, float right, float cy,
                    const std::array<float, 3>& from_right) {
  const Color colors[3] = {theme.focus, theme.short_break, theme.long_break};
  const std::optional<gui::Color32> ink = style_ink(theme.style);
  for (std::size_t i = 0; i < 3; ++i) {
    const gui::Pos2 centre{right - from_right[i], cy};
    painter.circle_filled(centre, kSwatchRadius, to_color32(colors[i]));
    if (ink) painter.circle_stroke(centre, kSwatchRadius, gui::Stroke(1.2f, *ink));
  }
}

std::string count_text(std::size_t count) {
  return count == 1 ? "1 theme" : std::to_string(count) + " themes";
}

// Returns whether the card was clicked.
bool family_card(gui::Ui& ui, ThemeCategory family,
                 const std::vector<std::pair<std::size_t, Theme>>& members, bool open,
                 const std::string& active_name, const Theme& current) {
  const auto active = std::find_if(members.begin(), members.end(),
                                   [&](const auto& m) { return m.second.name == active_name; });
  const bool holds_active = active != members.end();
  const Theme& own = holds_active ? active->second : members.front().second;

  const gui::Rect card = ui.allocate_space({ui.available_width(), kFamilyCardHeight});
  const gui::Response response = ui.interact(
      card, ui.id().with("family").with(static_cast<int>(family)), gui::Sense::clicks());
  pointing_hand_if_hovered(ui, response);

  gui::Painter painter = ui.painter();
  painter.rect(card, gui::CornerRadius::same(9), to_color32(own.background),
               card_outline(holds_active, own, current));
  const float left = card.min.x, right = card.max.x, cy = card.center().y;
  painter.text({left + 16, cy - 10}, gui::kLeftCenter, std::string(theme_category_label(family)),
               gui::FontId::proportional(17.0f), to_color32(own.text));
  std::string count = count_text(members.size());
  if (holds_active) count += "  \xC2\xB7  " + gui::isolate_outside_text(active_name) + " selected";
  // A long theme name is cut before the swatches.
  const float count_room = right - 78 - kSwatchRadius - kTextGap - (left + 16);
  text_left_centred(painter, std::move(count), gui::FontId::proportional(12.0f),
                    to_color32(own.text_dim), {left + 16, cy + 12}, count_room);
  paint_swatches(painter, own, right, cy, {78, 62, 46});

  // Points down while closed, up while open.
  const float x = right - 22, d = open ? -3.0f : 3.0f;
  const gui::Stroke chevron(1.6f, to_color32(own.text));
  painter.line_segment({x - 6, cy - d}, {x, cy + d}, chevron);
  painter.line_segment({x, cy + d}, {x + 6, cy - d}, chevron);
  return response.clicked;
}

struct ThemeCardClicks {
  bool card = false, edit = false, remove = false;
};

ThemeCardClicks theme_card(gui::Ui& ui, std::size_t index, const Theme& theme, bool custom,
                           bool active, const Theme& current) {
  ThemeCardClicks clicks;
  const gui::Rect card = ui.allocate_space({ui.available_width(), kThemeCardHeight});
  // Indexes, not names: an edited config.json can hold two themes of one name.
  const gui::Id id = ui.id().with("theme-card").with(static_cast<std::uint64_t>(index));
  const gui::Response response = ui.interact(card, id, gui::Sense::clicks());
  pointing_hand_if_hovered(ui, response);

  gui::Painter painter = ui.painter();
  painter.rect(card, gui::CornerRadius::same(7), to_color32(theme.background),
               card_outline(active, theme, current));
  const float right = card.max.x, cy = card.center().y;
  // The name ends before the Edit button of a custom theme, else before the swatches.
  const float name_end = custom ? right - 110 - kIconButtonSize / 2 : right - 50 - kSwatchRadius;
  text_left_centred(painter, theme.name, gui::FontId::proportional(14.5f), to_color32(theme.text),
                    {card.min.x + 14, cy}, name_end - kTextGap - (card.min.x + 14));
  paint_swatches(painter, theme, right, cy, {50, 34, 18});

  if (custom) {
    // Registered after the card, so they sit above it for the pointer.
    ui.scope_builder(gui::UiBuilder().id(id), [&](gui::Ui& buttons) {
      const gui::Vec2 size{kIconButtonSize, kIconButtonSize};
      // Left to right, which is also the keyboard's order.
      gui::Response pencil =
          icon_button(buttons, gui::Rect::from_center_size({right - 110, cy}, size), Icon::Pencil,
                      theme, false);
      pencil.on_hover_text("Edit theme");
      gui::Response trash = icon_button(
          buttons, gui::Rect::from_center_size({right - 82, cy}, size), Icon::Trash, theme, false);
      trash.on_hover_text("Delete theme");
      clicks.remove = trash.clicked;
      clicks.edit = pencil.clicked;
    });
  }
  clicks.card = response.clicked;
  return clicks;
}

}  // namespace

std::vector<std::pair<std::size_t, Theme>> themes_in_category(const std::vector<Theme>& catalogue,
                                                              ThemeCategory category) {
  std::vector<std::pair<std::size_t, Theme>> members;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (theme_category(catalogue[i]) == category) members.emplace_back(i, catalogue[i]);
  }
  return members;
}

void remove_theme_named(std::vector<Theme>& themes, std::string_view name) {
  std::erase_if(themes, [&](const Theme& t) { return t.name == name; });
}

void theme_gallery(gui::Ui& ui, std::optional<ThemeDraft>& draft_slot,
                   std::optional<ThemeCategory>& gallery_family, AppState& state,
                   const Theme& current) {
  Config& config = state.config;
  const gui::Response new_theme = ui.add(gui::Button(gui::RichText("+  New Theme").size(14.0f))
                                             .min_size({ui.available_width(), 34.0f}));
  pointing_hand_if_hovered(ui, new_theme);
  if (new_theme.clicked) {
    new_theme_draft(draft_slot, config);
    if (draft_slot) draft_slot->focus_name = true;
  }

  const std::vector<Theme> catalogue = all_themes(config);
  // Names are copied: a click below changes the setting while this frame's cards still draw.
  const std::string active_name = config.theme;
  std::optional<std::string> to_delete;
  for (ThemeCategory family : kFamilyDisplayOrder) {
    const auto members = themes_in_category(catalogue, family);
    if (members.empty()) continue;
    ui.add_space(4);
    const bool open = gallery_family == family;
    if (family_card(ui, family, members, open, active_name, current)) {
      if (open) {
        gallery_family.reset();
      } else {
        gallery_family = family;
      }
    }
    if (!open) continue;
    for (const auto& [index, theme] : members) {
      const bool custom = index >= kBuiltinThemeCount;
      const ThemeCardClicks clicks =
          theme_card(ui, index, theme, custom, theme.name == active_name, current);
      if (clicks.remove) {
        to_delete = theme.name;
      } else if (clicks.edit) {
        draft_slot = edit_theme_draft(theme, index - kBuiltinThemeCount);
      } else if (clicks.card) {
        config.theme = theme.name;
      }
    }
  }

  // After every card is drawn, so the list does not change under the loop.
  if (to_delete) {
    remove_theme_named(config.custom_themes, *to_delete);
    if (config.theme == *to_delete) config.theme = kFallbackThemeName;
  }
}

}  // namespace quill::ui
