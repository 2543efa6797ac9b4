// Placement of widgets by Ui layouts.
#include <gtest/gtest.h>

#include "gui/widgets/frame.h"
#include "harness.h"

namespace quill::gui::testing {
namespace {

TEST(LayoutTest, TopDownStacksItemsWithSpacingAndExplicitSpace) {
  Harness h;
  h.frame([&](Ui& ui) {
    ui.spacing_mut().item_spacing = {8, 6};
    // Each item starts 6 below the last: a fills 0 to 20, so b starts at 26.
    Rect a = ui.allocate_space({100, 20});
    Rect b = ui.allocate_space({50, 10});
    ui.add_space(12);
    // b ends at 36 and the spacing moves the cursor to 42. The explicit 12 is added to that with
    // no second gap, so c starts at 54.
    Rect c = ui.allocate_space({30, 10});
    EXPECT_EQ(a, Rect::from_min_size({0, 0}, {100, 20}));
    EXPECT_EQ(b, Rect::from_min_size({0, 26}, {50, 10}));
    EXPECT_EQ(c, Rect::from_min_size({0, 54}, {30, 10}));
    EXPECT_EQ(ui.min_rect(), Rect::from_min_size({0, 0}, {100, 64}));
    // The free height counts from where the next item would go: 64 used plus 6 of spacing leaves
    // 410 of 480.
    EXPECT_EQ(ui.available_size(), (Vec2{360, 480 - 70}));
    // Trailing space counts towards the used height (a page's bottom margin).
    ui.add_space(14);
    // The spacing after c is now counted as well: 64 + 6 + 14 = 84.
    EXPECT_EQ(ui.min_rect().max.y, 84);
  });
}

TEST(LayoutTest, CrossAlignmentCentresOrRightAligns) {
  struct Case {
    Layout layout;
    float expected_left;
  };
  // The column is 360 wide, so an item of 100 leaves 260 over: none of it goes to the left for
  // Min, half (130) for Center and all of it for Max.
  for (Case c : {Case{Layout::top_down(Align::Min), 0}, Case{Layout::top_down(Align::Center), 130},
                 Case{Layout::top_down(Align::Max), 260}}) {
    Harness h;
    h.frame([&](Ui& ui) {
      ui.with_layout(c.layout, [&](Ui& col) {
        auto [r, resp] = col.allocate_exact_size({100, 20}, Sense::hover());
        EXPECT_EQ(r.min.x, c.expected_left);
      });
    });
  }
}

TEST(LayoutTest, RowsRunLeftToRightOrRightToLeftAndCentreVertically) {
  Harness h;
  h.frame([&](Ui& ui) {
    ui.spacing_mut().item_spacing = {8, 6};
    auto row = ui.horizontal([&](Ui& r) {
      Rect a = r.allocate_space({40, 10});
      // The taller b comes after a has been placed, and a keeps the position it was given in the
      // 18-point row.
      Rect b = r.allocate_space({20, 30});
      EXPECT_EQ(a.min, (Pos2{0, 4}));  // centred in the 18-point row
      EXPECT_EQ(b.min.x, 48);
    });
    // The row grew to its tallest item; the next item goes below it.
    EXPECT_EQ(row.response.rect.height(), 30);
    Rect below = ui.allocate_space({10, 10});
    // The row's height of 30 plus the spacing of 6.
    EXPECT_EQ(below.min.y, 36);

    ui.right_to_left_row([&](Ui& r) {
      Rect a = r.allocate_space({40, 18});
      Rect b = r.allocate_space({20, 18});
      EXPECT_EQ(a.max.x, 360);
      // The next item ends left of a's width and one gap: 40 + 8 = 48.
      EXPECT_EQ(b.max.x, 360 - 48);
    });
  });
}

TEST(LayoutTest, ChildAreaOverAGivenRectangle) {
  Harness h;
  h.frame([&](Ui& ui) {
    Rect area{{22, 40}, {338, 434}};
    Ui child = ui.new_child(UiBuilder().max_rect(area));
    EXPECT_EQ(child.available_size(), area.size());
    Rect first = child.allocate_space({10, 10});
    EXPECT_EQ(first.min, area.min);
    // The parent's layout is not moved by a free child.
    EXPECT_EQ(ui.next_widget_position(), (Pos2{0, 0}));

    // Unlike new_child, this call does move the parent on. Its response covers only what the
    // content used, 100 by 50, and the parent continues below the bottom edge at 40 + 50 = 90.
    auto inner = ui.allocate_ui_at_rect(area, [](Ui& c) { c.allocate_space({100, 50}); });
    EXPECT_EQ(inner.response.rect, Rect::from_min_size(area.min, {100, 50}));
    EXPECT_GT(ui.next_widget_position().y, 90);
  });
}

TEST(LayoutTest, ExactSizeInAJustifiedLayoutIsCentred) {
  Harness h;
  h.frame([&](Ui& ui) {
    Rect target = Rect::from_min_size({10, 10}, {200, 100});
    Ui child = ui.new_child(UiBuilder().max_rect(target).layout(Layout::centered_and_justified()));
    auto [r, resp] = child.allocate_exact_size({50, 20}, Sense::clicks());
    // The two rectangles differ on purpose: r is the exact size about the centre (110, 60), from
    // (85, 50) to (135, 70), while the response senses clicks over the whole target.
    EXPECT_EQ(r, Rect::from_center_size(target.center(), {50, 20}));
    EXPECT_EQ(resp.rect, target);
  });
}

TEST(LayoutTest, FrameWithoutMarginLeavesTheContentWhereItWas) {
  Harness h;
  FrameOutput out = h.frame([&](Ui& ui) {
    Frame::none().show(ui, [](Ui& c) {
      Rect r = c.allocate_space({10, 10});
      EXPECT_EQ(r.min, (Pos2{0, 0}));
      c.painter().rect_filled(r, {}, Color32::kRed);
    });
  });
  ASSERT_EQ(out.shapes.size(), 2u);  // the empty background slot, then the content
  EXPECT_NE(out.shapes[1].shape.as<RectShape>(), nullptr);
}

TEST(LayoutTest, LabelsWrapAtTheAvailableWidth) {
  Harness h;
  h.screen = Rect::from_min_size({0, 0}, {120, 480});
  Response r;
  FrameOutput out =
      h.frame([&](Ui& ui) { r = ui.label("Sync your history and join the leaderboard today."); });
  EXPECT_LE(r.rect.width(), 120);
  const TextShape* t = find_text(out, "Sync your history and join the leaderboard today.");
  ASSERT_NE(t, nullptr);
  // One text shape carries the whole sentence, and its several rows show that the width was kept
  // by wrapping.
  EXPECT_GT(t->galley->rows.size(), 1u);
}

}  // namespace
}  // namespace quill::gui::testing
