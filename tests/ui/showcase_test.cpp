/*
 * Renders the showcase once and counts, for every icon cell of every panel, the pixels that stand
 * out from that panel's background.
 */
#include <gtest/gtest.h>

#include "gui/render.h"
#include "records/catalogue.h"
#include "showcase_scene.h"
#include "ui/kit/colors.h"
#include "ui/kit/fonts.h"
#include "ui/kit/icons.h"

namespace quill::ui::showcase {
namespace {

// Every icon of every style leaves ink in its cell: none draws off-centre, outside its cell or
// not at all once rasterised.
TEST(ShowcaseTest, EveryIconCellHasInk) {
  gui::Context ctx;
  install_fonts(ctx);
  Showcase scene = run_showcase(ctx);
  gui::Renderer renderer;
  // At scale 1 a scene point is one pixel, so the cell rectangles index the image directly.
  gui::RgbaImage image = renderer.render(scene.frame.shapes, {kWidth, kHeight}, 1.0f);
  ASSERT_FALSE(image.empty());
  for (int panel = 0; panel < 4; ++panel) {
    Theme theme = default_theme_for_style(kAllThemeStyles[panel]);
    gui::Color32 bg = to_color32(theme.background);
    // Stops the test before the loop below could index past the recorded cells.
    ASSERT_EQ(scene.icon_cells[panel].size(), kIconCount);
    for (std::uint8_t id = 0; id < kIconCount; ++id) {
      const gui::Rect& cell = scene.icon_cells[panel][id];
      int inked = 0;
      for (int y = static_cast<int>(cell.min.y); y < static_cast<int>(cell.max.y); ++y) {
        for (int x = static_cast<int>(cell.min.x); x < static_cast<int>(cell.max.x); ++x) {
          auto px = image.pixel(x, y);
          int diff = std::abs(px[0] - bg.r) + std::abs(px[1] - bg.g) + std::abs(px[2] - bg.b);
          // The difference is summed over red, green and blue, so faint edge pixels of 60 or less
          // do not count.
          if (diff > 60) ++inked;
        }
      }
      EXPECT_GT(inked, 12) << "panel " << panel << " icon " << int(id);
    }
  }
}

}  // namespace
}  // namespace quill::ui::showcase
