// Every page's frames painted where they changed only, against a whole repaint of each, under a
// moving pointer, in every drawing style.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app_harness.h"
#include "capture/capture_config.h"
#include "damage_canvas.h"

namespace quill::ui::testing {
namespace {

// One style a case, so that the styles run side by side.
class DamageFramesPages : public ::testing::TestWithParam<const char*> {};

TEST_P(DamageFramesPages, EveryPageMatchesAWholeRepaintUnderAMovingPointer) {
  const char* theme = GetParam();
  const char* const pages[] = {"timer", "options", "themes", "family", "editor",  "colors", "stats",
                               "goals", "board",   "player", "signin", "account", "about"};
  const EnvLookup no_env = [](const char*) { return std::optional<std::string>(); };
  for (const char* page : pages) {
    AppHarness h(themed(theme));
    open_capture_page(h.app, *h.shared.lock(), page, no_env, test_today());
    DamageCanvas canvas(1);
    h.frame();
    ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page;
    // Hover over rows, buttons and tabs: highlights come and go, tooltips open.
    for (float y = 12; y < 480; y += 37) {
      const gui::Pos2 at{40 + static_cast<float>(static_cast<int>(y) * 7 % 280), y};
      h.frame({gui::event::PointerMoved{at}});
      ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page << " at y " << y;
      h.frame();
      ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page << " after y " << y;
    }
    h.frame({gui::event::MouseWheel{{0, -200}, {}}});
    ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page << " scrolled";
    h.frame();
    ASSERT_TRUE(canvas.paint(h.output)) << theme << " " << page << " scrolled";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, DamageFramesPages, ::testing::ValuesIn(kStyleThemes));

}  // namespace
}  // namespace quill::ui::testing
