#pragma once
// One picture of the whole kit: for each drawing style a panel with the 19 icons, the widgets
// and the hand-drawn geometry, in the style's default theme.
#include <vector>
#include "gui/context.h"

#include "gui/geometry.h"
#include "gui/output.h"

namespace quill::ui::showcase {

inline constexpr float kPanelWidth = 300.0f;
inline constexpr float kPanelHeight = 640.0f;
inline constexpr float kWidth = 4 * kPanelWidth;
inline constexpr float kHeight = kPanelHeight;
// The icon grid of each panel: 7 to a row, cells of this size.
inline constexpr float kIconCell = 38.0f;

struct Showcase {
  gui::FrameOutput frame;
  // Per panel, the cell of each icon by id.
  std::vector<gui::Rect> icon_cells[4];
};

// Runs the scene in the context until the switches have settled; the last frame is the picture.
Showcase run_showcase(gui::Context& ctx);

}  // namespace quill::ui::showcase
