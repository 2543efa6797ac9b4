/*
 * Draws one panel per theme style side by side and returns the shapes of the last of three frames.
 * The switch states and the context outlive the frames, so a switch flipped after the first frame
 * can animate and come to rest. Within a panel the layout cursor leads from the icon grid through
 * the widgets and the sample time down to the geometry. The icon cells are collected on the way,
 * so that a caller can find each icon in the rendered image.
 */
#include "showcase_scene.h"

#include <numbers>
#include <string>

#include "gui/ui.h"
#include "records/catalogue.h"
#include "ui/kit/chart_style.h"
#include "ui/kit/colors.h"
#include "ui/kit/fonts.h"
#include "ui/kit/geometry.h"
#include "ui/kit/icons.h"
#include "ui/kit/widgets.h"

namespace quill::ui::showcase {
namespace {

using gui::Pos2;
using gui::Rect;
using gui::Stroke;

constexpr float kPi = std::numbers::pi_v<float>;

struct PanelState {
  bool switch_on = false;
  bool switch_off = false;
  std::uint32_t minutes = 25;
};

void paint_geometry(gui::Painter& p, const Theme& theme, Rect area) {
  gui::Color32 focus = to_color32(theme.focus);
  // Styles without an ink of their own draw these outlines in the text colour.
  gui::Color32 ink = style_ink(theme.style).value_or(to_color32(theme.text));

  // A small week chart: grid, seven bars (the fifth highlighted), baseline.
  float base = area.min.y + 90;
  // Grid lines lie 25, 50 and 75 above the baseline, so the tallest bar, 70, stays under the top
  // one. They pass 1 to 3 where the baseline passes 0.
  for (std::uint32_t g = 0; g < 3; ++g) {
    float y = base - 25.0f * static_cast<float>(g + 1);
    paint_style_line(p, false, theme, g + 1, {area.min.x, y}, {area.min.x + 150, y});
  }
  const float heights[7] = {30, 55, 12, 70, 44, 3, 0.5f};
  for (std::uint32_t d = 0; d < 7; ++d) {
    // Bars are 14 wide at a pitch of 20, which leaves gaps of 6; the seventh ends at 140, inside
    // the 150 of the baseline.
    float left = area.min.x + 6 + 20.0f * static_cast<float>(d);
    paint_style_bar(p, Rect::from_min_max({left, base - heights[d]}, {left + 14, base}), d == 4,
                    theme, d + 1);
  }
  // Painted after the bars so that it lies over their feet.
  paint_style_line(p, true, theme, 0, {area.min.x, base}, {area.min.x + 150, base});

  // The dial pieces: a progress arc, an ink circle, a dashed and a plain ring.
  Pos2 dial{area.min.x + 215, area.min.y + 50};
  p.line(wobbly_circle_points(dial, 40, 0, 2 * kPi, 120, 0.8f, kInkCircleWobble),
         Stroke(1.4f, ink));
  p.line(arc_points(dial, 32, 0.7f, 64), Stroke(4, focus));
  dashed_wobbly_ring(p, Stroke(1.2f, to_color32(theme.text_dim)), DashPattern{5, 4}, 3, dial, 22, 0,
                     2 * kPi);
  dashed_wobbly_ring(p, Stroke(1.2f, to_color32(theme.accent)), std::nullopt, 4, dial, 14, -kPi / 2,
                     kPi);

  // A heart of two halves, jitter strokes, a wobbly line drawing itself.
  Pos2 heart{area.min.x + 20, area.min.y + 130};
  // The halves run from 0 and from 2 pi and meet at pi. The fills carry an empty stroke and the
  // outline follows as open lines, since stroking the closed halves would also draw the seam
  // between them.
  p.polygon(heart_points(heart, 0.9f, 0, kPi), focus, gui::PathStroke{});
  p.polygon(heart_points(heart, 0.9f, 2 * kPi, kPi), focus, gui::PathStroke{});
  p.line(heart_points(heart, 0.9f, 0, kPi), Stroke(1.2f, ink));
  p.line(heart_points(heart, 0.9f, 2 * kPi, kPi), Stroke(1.2f, ink));
  for (std::uint32_t k = 0; k < 4; ++k) {
    p.line(jitter_line_points(area.min.x + 80, 0, 25,
                              area.min.y + 115 + 6.0f * static_cast<float>(k), 7, k, 8),
           Stroke(1.0f, ink));
  }
  p.line(wobbly_line(5, {area.min.x + 130, area.min.y + 115}, {area.min.x + 270, area.min.y + 115},
                     1.6f),
         Stroke(1.5f, to_color32(theme.text_dim)));
  p.line(partial_wobbly_line({area.min.x + 130, area.min.y + 135},
                             {area.min.x + 270, area.min.y + 135}, 0.6f, 5, 1.6f),
         Stroke(2.0f, focus));
}

void panel(gui::Ui& ui, const Theme& theme, PanelState& state, std::vector<Rect>& icon_cells) {
  ui.add_space(8);
  section_heading(ui, theme.name + " (" + std::string(theme_style_name(theme.style)) + ")", theme);

  // All 19 icons as buttons, the tab icons shown selected.
  Pos2 grid = ui.next_widget_position() + gui::Vec2{(ui.available_width() - 7 * kIconCell) / 2, 0};
  // The panel runs once per frame; without the clearing the cells of all three frames would pile
  // up and the index would no longer be the icon's id.
  icon_cells.clear();
  for (std::uint8_t id = 0; id < kIconCount; ++id) {
    // Rows fill from the left: id 18 lands in column 4 of row 2.
    float col = static_cast<float>(id % 7), row = static_cast<float>(id / 7);
    Rect cell = Rect::from_min_size(grid + gui::Vec2{col, row} * kIconCell, {kIconCell, kIconCell});
    icon_cells.push_back(cell);
    icon_button(ui, cell, static_cast<Icon>(id), theme, id >= 8 && id <= 13);
  }
  // The buttons were placed by hand, so the whole block of 7 by 3 cells is reserved here to make
  // the switches start below it. The last row holds only five icons.
  ui.allocate_rect(Rect::from_min_size(grid, {7 * kIconCell, 3 * kIconCell}), gui::Sense::hover());

  switch_row(ui, "Sounds", state.switch_on, theme);
  switch_row(ui, "Notifications", state.switch_off, theme);
  int_slider(ui, state.minutes, 1, 60, to_color32(theme.focus), theme);
  ui.horizontal([&](gui::Ui& row) {
    text_button(row, "Sign out", theme, 14);
    tinted_text_button(row, "Delete account", theme, 14);
  });

  Rect digits =
      Rect::from_min_size(ui.next_widget_position() + gui::Vec2{0, 4}, {ui.available_width(), 70});
  gui::Painter p = ui.painter();
  paint_centered_text(p, "25:00",
                      {48, gui::FontFamily::named(std::string(digit_family(theme.style)))},
                      to_color32(theme.text), digits.center(), 2.0f);
  // Moves the cursor past the digits, which were painted without taking any layout space; the
  // geometry below starts from there.
  ui.allocate_rect(digits, gui::Sense::hover());

  Rect geometry =
      Rect::from_min_size(ui.next_widget_position() + gui::Vec2{0, 8}, {ui.available_width(), 150});
  // No space is reserved for the geometry because nothing follows it in the panel.
  paint_geometry(p, theme, geometry);
}

}  // namespace

Showcase run_showcase(gui::Context& ctx) {
  PanelState states[4];
  Showcase out;
  // The first frame sees the switches off; they are then switched on and settle by the last.
  for (double time : {0.0, 0.1, 5.0}) {
    // "Sounds" is switched on after the first frame, so it animates and then settles.
    for (auto& s : states) s.switch_on = time > 0;
    gui::RawInput in;
    in.screen_rect = Rect::from_min_size({0, 0}, {kWidth, kHeight});
    in.time = time;
    // Each pass overwrites the frame, so only the one at 5.0 seconds is returned.
    out.frame = ctx.run(std::move(in), [&](gui::Context& c) {
      gui::Ui root = gui::Ui::root(c);
      for (int i = 0; i < 4; ++i) {
        Rect r = Rect::from_min_size({kPanelWidth * static_cast<float>(i), 0},
                                     {kPanelWidth, kPanelHeight});
        Theme theme = default_theme_for_style(kAllThemeStyles[i]);
        root.painter().rect_filled(r, {}, to_color32(theme.background));
        // The panels hold the same widgets with the same labels; the salt keeps their ids apart,
        // so that no panel shares another's animation or interaction state.
        gui::Ui inner = root.new_child(gui::UiBuilder().max_rect(r.shrink(12)).id_salt(i));
        panel(inner, theme, states[i], out.icon_cells[i]);
      }
    });
  }
  return out;
}

}  // namespace quill::ui::showcase
