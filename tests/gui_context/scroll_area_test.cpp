// Vertical scroll areas: wheel, clamping, per-id offsets, scroll-to and the floating bar.
#include "gui/widgets/scroll_area.h"

#include <gtest/gtest.h>

#include "gui/widgets/button.h"
#include "gui/widgets/text_edit.h"
#include "harness.h"

namespace quill::gui::testing {
namespace {

constexpr float kRow = 20;

class ScrollTest : public ::testing::Test {
 protected:
  Harness h;
  std::string salt = "list";
  int rows = 100;
  std::optional<int> scroll_to_row;
  float offset = 0;
  Rect inner;
  Rect first_row;

  // 100 rows of 20 points (no spacing) in an area 200 high.
  FrameOutput frame() {
    return h.frame([&](Ui& ui) {
      Ui area = ui.new_child(UiBuilder().max_rect(Rect::from_min_size({0, 40}, {300, 200})));
      auto out = ScrollArea::vertical().id_salt(salt).auto_shrink(false).show(area, [&](Ui& c) {
        c.spacing_mut().item_spacing = {0, 0};
        for (int i = 0; i < rows; ++i) {
          if (scroll_to_row == i) c.scroll_to_cursor(Align::Min);
          Rect r = c.allocate_space({280, kRow});
          if (i == 0) first_row = r;
        }
      });
      offset = out.state.offset;
      inner = out.inner_rect;
    });
  }
  // Settles the offset requested in one frame (it shows from the next).
  void settle() {
    frame();
    frame();
  }
};

TEST_F(ScrollTest, WheelScrollsAndClampsAtBothEnds) {
  frame();
  EXPECT_EQ(inner.height(), 200);
  h.move({100, 100}).wheel(-150);
  frame();
  EXPECT_EQ(offset, 150);
  frame();
  EXPECT_EQ(first_row.min.y, 40 - 150);

  h.wheel(-1e6f);
  settle();
  EXPECT_EQ(offset, rows * kRow - 200);
  h.wheel(1e6f);
  settle();
  EXPECT_EQ(offset, 0);
}

TEST_F(ScrollTest, WheelOutsideTheAreaDoesNothing) {
  frame();
  h.move({100, 300}).wheel(-150);
  settle();
  EXPECT_EQ(offset, 0);
}

TEST_F(ScrollTest, OffsetIsKeptPerId) {
  frame();
  h.move({100, 100}).wheel(-100);
  settle();
  salt = "other";
  settle();
  EXPECT_EQ(offset, 0);
  h.wheel(-40);
  settle();
  EXPECT_EQ(offset, 40);
  salt = "list";
  settle();
  EXPECT_EQ(offset, 100);
}

TEST_F(ScrollTest, ShrinkingContentClampsTheOffset) {
  frame();
  h.move({100, 100}).wheel(-1e6f);
  settle();
  rows = 15;  // 300 points of content: at most 100 of scrolling
  frame();
  EXPECT_EQ(offset, 100);
  rows = 5;
  frame();
  EXPECT_EQ(offset, 0);
}

TEST_F(ScrollTest, ScrollToCursorBringsTheRowToTheTop) {
  frame();
  scroll_to_row = 30;
  frame();
  EXPECT_EQ(offset, 30 * kRow);
  scroll_to_row.reset();
  settle();
  EXPECT_EQ(offset, 30 * kRow);
  // Near the end the request is clamped.
  scroll_to_row = 99;
  settle();
  EXPECT_EQ(offset, rows * kRow - 200);
}

TEST_F(ScrollTest, DraggingTheBarMovesTheContentProportionally) {
  frame();
  // The floating bar lies along the right edge of the area; its handle starts at the top.
  Pos2 grab{297, 45};
  h.move(grab);
  frame();
  frame();
  h.press(grab);
  frame();
  h.move(grab + Vec2{0, 90});
  frame();
  // Handle 20 long on a 200 track: 180 of travel stand for 1800 of content.
  EXPECT_NEAR(offset, 900, 0.5);
  h.release(grab + Vec2{0, 90});
  settle();
  EXPECT_NEAR(offset, 900, 0.5);
}

TEST_F(ScrollTest, NestedAreaPassesOnWhatItCannotScroll) {
  // An inner area at its top end leaves upward scrolling to the outer one.
  float outer_offset = 0, inner_offset = 0;
  auto build = [&](Ui& ui) {
    Ui room = ui.new_child(UiBuilder().max_rect(Rect::from_min_size({0, 0}, {300, 200})));
    outer_offset = ScrollArea::vertical()
                       .id_salt("outer")
                       .auto_shrink(false)
                       .show(room,
                             [&](Ui& c) {
                               c.allocate_space({280, 50});
                               inner_offset = ScrollArea::vertical()
                                                  .id_salt("inner")
                                                  .max_height(100)
                                                  .show(c,
                                                        [&](Ui& in) {
                                                          in.allocate_space({260, 400});
                                                        })
                                                  .state.offset;
                               c.allocate_space({280, 600});
                             })
                       .state.offset;
  };
  h.frame(build);
  h.move({100, 100}).wheel(-50);
  h.frame(build);
  EXPECT_EQ(inner_offset, 50);
  EXPECT_EQ(outer_offset, 0);
  h.wheel(30);
  h.frame(build);
  h.frame(build);
  h.wheel(-1000);
  h.frame(build);
  EXPECT_EQ(inner_offset, 300);
  EXPECT_GT(outer_offset, 0);
}

// The paging keys, with nothing holding the keyboard: each key's step shows in the frame after
// the one it came in (the frame the window runs at once), ends clamped. Pages keep a line of
// the last in view.
TEST_F(ScrollTest, PagingKeysScrollWhenNoFieldHasTheKeyboard) {
  struct Case {
    float from;
    Key key;
    Modifiers modifiers;
    float want;
  } cases[] = {
      {0, Key::PageDown, {}, 160},  {500, Key::PageUp, {}, 340},     {0, Key::ArrowDown, {}, 40},
      {500, Key::ArrowUp, {}, 460}, {500, Key::Home, {}, 0},         {0, Key::End, {}, 1800},
      {0, Key::End, ctrl(), 1800},  {1780, Key::PageDown, {}, 1800}, {20, Key::ArrowUp, {}, 0},
      {0, Key::ArrowLeft, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    Harness fresh;
    h = std::move(fresh);
    frame();
    h.move({100, 100}).wheel(-c.from);
    settle();
    ASSERT_EQ(offset, c.from);
    h.key(c.key, c.modifiers);
    frame();
    EXPECT_EQ(offset, c.want);
    frame();
    EXPECT_EQ(first_row.min.y, 40 - c.want);
  }
}

TEST(ScrollKeysTest, AFocusedTextFieldKeepsThePagingKeys) {
  Harness h;
  std::string text = "some text";
  Response field;
  float offset = 0;
  auto build = [&](Ui& ui) {
    Ui area = ui.new_child(UiBuilder().max_rect(Rect::from_min_size({0, 40}, {300, 100})));
    offset = ScrollArea::vertical()
                 .auto_shrink(false)
                 .show(area,
                       [&](Ui& c) {
                         field = c.add(TextEdit::singleline(text).id_salt("f"));
                         c.allocate_space({280, 1000});
                       })
                 .state.offset;
  };
  h.frame(build);
  h.move(field.rect.center()).press(field.rect.center()).release(field.rect.center());
  h.frame(build);
  ASSERT_TRUE(field.has_focus);
  for (Key k : {Key::End, Key::PageDown, Key::ArrowDown}) h.key(k);
  h.frame(build);
  h.frame(build);
  EXPECT_EQ(offset, 0);
  // Let go, the same keys scroll.
  h.key(Key::Escape);
  h.frame(build);
  h.key(Key::End);
  h.frame(build);
  EXPECT_GT(offset, 0);
}

// A widget outside the area that Tab reaches (a title bar above the page) does not scroll it.
TEST(ScrollFocusTest, AFocusedWidgetOutsideTheAreaLeavesItsOffsetAlone) {
  Harness h;
  Response outside;
  float offset = 0;
  auto build = [&](Ui& ui) {
    outside = ui.button("Back");
    Ui area = ui.new_child(UiBuilder().max_rect(Rect::from_min_size({0, 60}, {300, 100})));
    offset = ScrollArea::vertical()
                 .auto_shrink(false)
                 .show(area,
                       [&](Ui& c) {
                         for (int i = 0; i < 20; ++i) c.button("Row " + std::to_string(i));
                       })
                 .state.offset;
  };
  h.frame(build);
  h.move({100, 100}).wheel(-300);
  h.frame(build);
  h.frame(build);
  ASSERT_EQ(offset, 300);
  h.key(Key::Tab);
  h.frame(build);
  h.frame(build);
  h.frame(build);
  ASSERT_TRUE(outside.has_focus);
  EXPECT_EQ(offset, 300);
}

TEST(ScrollFocusTest, TabBringsTheWidgetItReachesIntoView) {
  Harness h;
  Rect inner;
  std::vector<Response> buttons(10);
  auto build = [&](Ui& ui) {
    Ui area = ui.new_child(UiBuilder().max_rect(Rect::from_min_size({0, 40}, {300, 100})));
    auto out = ScrollArea::vertical().id_salt("page").auto_shrink(false).show(area, [&](Ui& c) {
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i] = c.button("Button " + std::to_string(i));
      }
    });
    inner = out.inner_rect;
  };
  h.frame(build);
  // Forwards down the page, then Shift+Tab from the first wraps to the last, far below.
  for (int i = 0; i < 7; ++i) {
    h.key(Key::Tab);
    h.frame(build);
    h.frame(build);
  }
  h.frame(build);
  ASSERT_TRUE(buttons[6].has_focus);
  EXPECT_EQ(inner.intersect(buttons[6].rect), buttons[6].rect) << buttons[6].rect.min.y;
  for (int i = 0; i < 7; ++i) {
    h.key(Key::Tab, shift());
    h.frame(build);
    h.frame(build);
  }
  h.frame(build);
  ASSERT_TRUE(buttons[9].has_focus);
  EXPECT_EQ(inner.intersect(buttons[9].rect), buttons[9].rect) << buttons[9].rect.min.y;
}

}  // namespace
}  // namespace quill::gui::testing
