// Text fields: typing, limits, UTF-8, masks, Enter and focus, selection and the clipboard.
#include "gui/widgets/text_edit.h"

#include <gtest/gtest.h>

#include "gui/widgets/text_cursor.h"
#include "harness.h"

namespace quill::gui::testing {
namespace {

// One field in a frame of its own, clicked once so that it holds the keyboard.
class FieldTest : public ::testing::Test {
 protected:
  std::string text;
  Response r;
  bool submitted = false;
  std::function<TextEdit(std::string&)> make = [](std::string& t) {
    return TextEdit::singleline(t).id_salt("field");
  };

  FrameOutput frame() {
    return h.frame([&](Ui& ui) {
      TextEditOutput out = make(text).show_with_output(ui);
      r = out.response;
      submitted = out.submitted;
    });
  }
  void focus() {
    frame();
    Pos2 c = r.rect.center();
    h.move(c).press(c).release(c);
    frame();
    ASSERT_TRUE(r.has_focus);
  }
  void type(const std::string& t) {
    h.text(t);
    frame();
  }

  Harness h;
};

TEST_F(FieldTest, ClickGivesTheKeyboardAndTypingEditsTheText) {
  focus();
  EXPECT_TRUE(r.gained_focus);
  EXPECT_TRUE(h.ctx.wants_keyboard_input());
  type("Write");
  EXPECT_EQ(text, "Write");
  EXPECT_TRUE(r.changed);
  type(" it");
  EXPECT_EQ(text, "Write it");
  frame();
  EXPECT_FALSE(r.changed);
}

TEST_F(FieldTest, CharacterLimitCountsCharactersNotBytes) {
  make = [](std::string& t) { return TextEdit::singleline(t).id_salt("f").char_limit(5); };
  focus();
  type("héllo wörld");
  EXPECT_EQ(text, "héllo");
  type("!");
  EXPECT_EQ(text, "héllo");
  // A paste is cut at the limit on a character boundary.
  text.clear();
  h.events.push_back(event::Paste{"ab€😀de"});
  frame();
  EXPECT_EQ(text, "ab€😀d");
}

TEST_F(FieldTest, EditingNeverSplitsAMultiByteCharacter) {
  focus();
  type("a€😀");
  h.key(Key::Backspace);
  frame();
  EXPECT_EQ(text, "a€");
  h.key(Key::ArrowLeft).key(Key::Backspace);
  frame();
  EXPECT_EQ(text, "€");
  h.key(Key::Delete);
  frame();
  EXPECT_EQ(text, "");
  h.key(Key::Backspace).key(Key::Delete);
  frame();
  EXPECT_EQ(text, "");
}

TEST_F(FieldTest, SingleLineDropsControlCharactersAndLineBreaks) {
  focus();
  h.events.push_back(event::Paste{"one\r\ntwo\tthree\x07"});
  frame();
  EXPECT_EQ(text, "one two three");
}

TEST_F(FieldTest, PasswordMaskHidesTheTextAndNeverCopiesIt) {
  make = [](std::string& t) { return TextEdit::singleline(t).id_salt("pw").password(true); };
  focus();
  type("s3cr€t");
  EXPECT_EQ(text, "s3cr€t");
  h.key(Key::A, ctrl());
  h.events.push_back(event::Copy{});
  h.events.push_back(event::Cut{});
  FrameOutput out = frame();
  EXPECT_EQ(out.platform_output.copied_text, "");
  EXPECT_EQ(text, "s3cr€t");
  for (const std::string& t : texts(out)) EXPECT_EQ(t.find("s3cr"), std::string::npos) << t;
  EXPECT_NE(find_text(out, "\u2022\u2022\u2022\u2022\u2022\u2022"), nullptr);
}

// Enter submits in the frame it comes in, and the field keeps the keyboard: what follows is
// typed into it, and Tab goes on from it.
TEST_F(FieldTest, EnterSubmitsASingleLineFieldThatKeepsTheKeyboard) {
  focus();
  type("done");
  EXPECT_FALSE(submitted);
  h.key(Key::Enter);
  frame();
  EXPECT_TRUE(submitted);
  EXPECT_TRUE(r.has_focus);
  EXPECT_FALSE(r.lost_focus);
  EXPECT_EQ(text, "done");
  frame();
  EXPECT_FALSE(submitted);
  type("!");
  EXPECT_EQ(text, "done!");
}

TEST_F(FieldTest, EnterInAMultiLineFieldStartsANewLine) {
  make = [](std::string& t) {
    return TextEdit::multiline(t).id_salt("bio").font(FontId::monospace(12));
  };
  focus();
  type("one");
  h.key(Key::Enter);
  h.text("tw");
  frame();
  EXPECT_EQ(text, "one\ntw");
  EXPECT_TRUE(r.has_focus);
  // Up moves to the row above, at the same place.
  h.key(Key::ArrowUp).text("X");
  frame();
  EXPECT_EQ(text, "onXe\ntw");
}

TEST_F(FieldTest, ShiftSelectionIsReplacedByTyping) {
  focus();
  type("hello world");
  h.key(Key::ArrowLeft, shift()).key(Key::ArrowLeft, shift());
  h.text("LD");
  frame();
  EXPECT_EQ(text, "hello worLD");
  h.key(Key::Home).key(Key::ArrowRight, shift()).key(Key::ArrowRight, shift());
  h.key(Key::Delete);
  frame();
  EXPECT_EQ(text, "llo worLD");
  h.key(Key::ArrowRight, ctrl()).key(Key::Backspace, ctrl());
  frame();
  EXPECT_EQ(text, " worLD");
}

TEST_F(FieldTest, ClipboardCopyCutAndPaste) {
  focus();
  type("copy me");
  h.key(Key::A, ctrl());
  h.events.push_back(event::Copy{});
  EXPECT_EQ(frame().platform_output.copied_text, "copy me");
  h.key(Key::End).key(Key::ArrowLeft, shift()).key(Key::ArrowLeft, shift());
  h.events.push_back(event::Cut{});
  EXPECT_EQ(frame().platform_output.copied_text, "me");
  EXPECT_EQ(text, "copy ");
  h.key(Key::Home);
  h.events.push_back(event::Paste{"me "});
  frame();
  EXPECT_EQ(text, "me copy ");
}

TEST_F(FieldTest, ClickPlacesTheCaretAndAClickElsewhereTakesTheKeyboard) {
  text = "abcdef";
  focus();
  // Clicking at the far left puts the caret before the first character.
  h.time += 1;  // not a double click
  Pos2 left{r.rect.min.x + 1, r.rect.center().y};
  h.press(left).release(left);
  frame();
  type("X");
  EXPECT_EQ(text, "Xabcdef");

  Pos2 away{r.rect.center().x, r.rect.max.y + 100};
  h.move(away).press(away).release(away);
  frame();
  EXPECT_TRUE(r.lost_focus);
  EXPECT_FALSE(r.has_focus);
  type("Y");
  EXPECT_EQ(text, "Xabcdef");
}

// A name in Arabic reads from the right: Home puts the caret on its right edge, a click on its
// rightmost letter before the first character, and a selection of the first letter lights the
// right end.
TEST_F(FieldTest, RightToLeftTextTakesClicksAndCaretWhereItReads) {
  const std::string name = "سارة";
  const Stroke caret = h.ctx.style()->visuals.text_cursor.stroke;
  const Color32 selected = h.ctx.style()->visuals.selection.bg_fill;
  auto caret_x = [&](const FrameOutput& out) -> std::optional<float> {
    for (const ClippedShape& s : out.shapes) {
      if (auto* l = s.shape.as<LineSegmentShape>(); l && l->stroke == caret) return l->points[0].x;
    }
    return std::nullopt;
  };
  text = name;
  focus();
  FrameOutput out = frame();
  const TextShape* shown = find_text(out, name);
  ASSERT_NE(shown, nullptr);
  const float left = shown->pos.x + shown->galley->rect.min.x;
  const float right = shown->pos.x + shown->galley->rect.max.x;

  h.key(Key::Home);
  out = frame();
  ASSERT_TRUE(caret_x(out).has_value());
  EXPECT_NEAR(*caret_x(out), right, 0.01f);
  h.key(Key::End);
  out = frame();
  ASSERT_TRUE(caret_x(out).has_value());
  EXPECT_NEAR(*caret_x(out), left, 0.01f);

  h.key(Key::Home).key(Key::ArrowRight, shift());
  out = frame();
  std::optional<Rect> lit;
  for (const ClippedShape& s : out.shapes) {
    if (auto* rs = s.shape.as<RectShape>(); rs && rs->fill == selected) lit = rs->rect;
  }
  ASSERT_TRUE(lit.has_value());
  EXPECT_NEAR(lit->max.x, right, 0.01f);
  EXPECT_GT(lit->min.x, left + 1);

  struct Click {
    float x;
    const char* typed;
    std::string expected;
  };
  for (const Click& c : {Click{right - 1, "X", "X" + name}, Click{left + 1, "Y", name + "Y"}}) {
    text = name;
    h.time += 1;  // not a double click
    const Pos2 at{c.x, r.rect.center().y};
    h.press(at).release(at);
    frame();
    type(c.typed);
    EXPECT_EQ(text, c.expected);
  }
}

// Text that mixes directions: a click at or past either end of the row lands at the start or the
// end of the text as its paragraph reads (the end on the right of a left-to-right paragraph, on
// the left of a right-to-left one), and the caret at the end shows at that edge of the row.
TEST(TextEditBidiTest, PastEitherEndOfMixedTextIsTheParagraphsStartOrEnd) {
  struct Case {
    std::string text;
    std::size_t right, left;  // where a click past each end lands
    bool end_on_left;
  } cases[] = {
      {"Hi \u0633\u0627\u0631\u0629", 7, 0, false},
      {"abc \u0633\u0627\u0631\u0629 def", 12, 0, false},
      {"Hi there", 8, 0, false},
      {"\u0633\u0627\u0631\u0629 abc", 0, 8, true},
      {"\u0633\u0627\u0631\u0629 42", 0, 7, true},
      {"\u05e9\u05e8\u05d4", 0, 3, true},
  };
  Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto g = h.ctx.fonts()->layout_no_wrap(c.text, FontId::proportional(16), Color32::kWhite);
    ASSERT_EQ(g->rows.size(), 1u);
    const Rect row = g->rows[0].rect;
    const float y = row.center().y;
    for (float beyond : {0.0f, 50.0f}) {
      EXPECT_EQ(galley_char_at(*g, {row.max.x + beyond, y}), c.right);
      EXPECT_EQ(galley_char_at(*g, {row.min.x - beyond, y}), c.left);
    }
    EXPECT_NEAR(galley_cursor(*g, char_count(c.text)).x, c.end_on_left ? row.min.x : row.max.x,
                0.01f);

    // In a field wider than the text: a click in the room to the right, then a letter.
    std::string text = c.text;
    Response r;
    auto build = [&](Ui& ui) {
      r = ui.add(TextEdit::singleline(text).id_salt("mixed").desired_width(300));
    };
    h.frame(build);
    h.time += 1;  // not a double click
    const Pos2 at{r.rect.max.x - 10, r.rect.center().y};
    h.move(at).press(at).release(at);
    h.frame(build);
    ASSERT_TRUE(r.has_focus);
    h.text("x");
    h.frame(build);
    std::string want = c.text;
    insert_at_char(want, c.right, "x");
    EXPECT_EQ(text, want);
    h.key(Key::Escape);
    h.frame(build);
  }
}

// A long line in a narrow field without the keyboard shows where the text starts: its left end
// when it reads left to right, its right end when it reads right to left.
TEST(TextEditBidiTest, ALongFieldLetGoShowsItsFirstCharacter) {
  const std::string arabic =
      "\u0633\u0627\u0631\u0629 \u0645\u0631\u064a\u0645 \u0644\u064a\u0644\u0649 "
      "\u0646\u0648\u0631 \u0633\u0627\u0631\u0629 \u0645\u0631\u064a\u0645";
  for (const std::string& start : {arabic, "Hello there " + arabic, arabic + " and more"}) {
    SCOPED_TRACE(start);
    Harness h;
    std::string text = start;
    TextEditOutput out;
    h.frame([&](Ui& ui) {
      out = TextEdit::singleline(text).id_salt("f").desired_width(80).show_with_output(ui);
    });
    ASSERT_FALSE(out.response.has_focus);
    ASSERT_GT(out.galley->size().x, out.response.rect.width());
    const Glyph& first = out.galley->rows[0].glyphs.front();
    const float middle = out.galley_pos.x + first.x + first.advance * 0.5f;
    EXPECT_TRUE(middle > out.response.rect.min.x && middle < out.response.rect.max.x)
        << middle << " outside " << out.response.rect.min.x << ".." << out.response.rect.max.x;
  }
}

TEST_F(FieldTest, DoubleClickSelectsAWord) {
  text = "focus time";
  focus();
  Pos2 c = r.rect.left_top() + Vec2{4 + 3, r.rect.height() / 2};  // inside "focus"
  h.press(c).release(c);
  frame();
  h.press(c).release(c);
  frame();
  type("quiet");
  EXPECT_EQ(text, "quiet time");
}

TEST_F(FieldTest, SpaceTypedIntoAFieldIsTextNotAnActivation) {
  focus();
  h.key(Key::Space).text(" ");
  frame();
  EXPECT_EQ(text, " ");
  EXPECT_FALSE(r.clicked);
}

TEST_F(FieldTest, HintShowsInItsOwnColourOnlyWhileEmpty) {
  Color32 dim = Color32::from_rgb(1, 2, 3);
  make = [&](std::string& t) {
    return TextEdit::singleline(t).id_salt("goal").hint_text(RichText("Goal").color(dim));
  };
  FrameOutput out = frame();
  const TextShape* hint = find_text(out, "Goal");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->galley->job.sections.at(0).format.color, dim);
  text = "x";
  EXPECT_EQ(find_text(frame(), "Goal"), nullptr);
}

// An empty field reached by Tab: the caret stands where the first typed character goes, never
// inside the hint's words.
TEST(TextEditCaretTest, AnEmptyFieldShowsItsCaretWhereTypingStarts) {
  struct Case {
    Align align;
    bool hint_kept;
  };
  for (const Case& c : {Case{Align::Center, false}, Case{Align::Min, true}}) {
    SCOPED_TRACE(static_cast<int>(c.align));
    Harness h;
    std::string text;
    const Rect field = Rect::from_min_size({28, 58}, {304, 20});
    auto build = [&](Ui& ui) {
      ui.put(field, TextEdit::singleline(text)
                        .id_salt("goal")
                        .hint_text("Goal for current focus round")
                        .desired_width(304)
                        .frame(false)
                        .margin({})
                        .horizontal_align(c.align)
                        .font(FontId::proportional(16)));
    };
    const Stroke caret = h.ctx.style()->visuals.text_cursor.stroke;
    auto caret_x = [&](const FrameOutput& out) -> std::optional<float> {
      for (const ClippedShape& s : out.shapes) {
        if (auto* l = s.shape.as<LineSegmentShape>(); l && l->stroke == caret)
          return l->points[0].x;
      }
      return std::nullopt;
    };
    h.frame(build);
    h.key(Key::Tab);
    h.frame(build);
    FrameOutput out = h.frame(build);
    ASSERT_TRUE(caret_x(out).has_value());
    const float before = *caret_x(out);
    EXPECT_EQ(find_text(out, "Goal for current focus round") != nullptr, c.hint_kept);

    h.text("W");
    out = h.frame(build);
    const TextShape* typed = find_text(out, "W");
    ASSERT_NE(typed, nullptr);
    // The first character grows from the caret: centred on it, or starting at it.
    const float w = typed->galley->size().x;
    const float from = c.align == Align::Center ? typed->pos.x + w / 2 : typed->pos.x;
    EXPECT_NEAR(from, before, 0.01f);
  }
}

// Keys typed in one burst (xdotool sends them about 12 ms apart) land in one frame; each must
// reach the field that holds the keyboard when it is pressed, whatever comes after it.
TEST(TextEditBurstTest, KeysOfOneFrameAreAppliedInOrder) {
  struct Case {
    const char* name;
    std::vector<Event> burst;
    std::string first, second;
    // 1 or 2: the field holding the keyboard afterwards; 0: none.
    int focused;
  };
  auto key = [](Key k, Modifiers m = {}) { return event::Key{k, true, false, m}; };
  auto up = [](Key k) { return event::Key{k, false, false, {}}; };
  const Case cases[] = {
      {"select all, erase, Escape",
       {key(Key::A, ctrl()), up(Key::A), key(Key::Backspace), up(Key::Backspace), key(Key::Escape),
        up(Key::Escape)},
       "",
       "",
       0},
      {"Escape, then typing goes nowhere",
       {key(Key::Escape), event::Text{"x"}},
       "Write the intro",
       "",
       0},
      {"Tab, then typing goes to the next field",
       {key(Key::Tab), up(Key::Tab), event::Text{"x"}},
       "Write the intro",
       "x",
       2},
      {"typing, Tab, typing, Shift+Tab, typing",
       {event::Text{"!"}, key(Key::Tab), event::Text{"?"}, key(Key::Tab, shift()),
        event::Text{"."}},
       "Write the intro!.",
       "?",
       1},
      {"typing, Enter, Tab, typing: Tab goes on from the field Enter was typed in",
       {event::Text{"!"}, key(Key::Enter), key(Key::Tab), event::Text{"x"}},
       "Write the intro!",
       "x",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    std::string first = "Write the intro", second;
    Response a, b;
    auto build = [&](Ui& ui) {
      a = ui.add(TextEdit::singleline(first).id_salt("first"));
      b = ui.add(TextEdit::singleline(second).id_salt("second"));
    };
    h.frame(build);
    h.move(a.rect.center()).press(a.rect.center()).release(a.rect.center());
    h.frame(build);
    ASSERT_TRUE(a.has_focus);

    h.events = c.burst;
    FrameOutput out = h.frame(build);
    // What the frame could not take yet runs in the next one, at once.
    for (int i = 0; i < 4 && out.repaint_after && out.repaint_after->count() == 0; ++i) {
      out = h.frame(build);
    }
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(a.has_focus, c.focused == 1);
    EXPECT_EQ(b.has_focus, c.focused == 2);
  }
}

TEST(TextEditLayoutTest, FrameLessCentredFieldFillsItsRectangle) {
  Harness h;
  std::string text = "mid";
  Rect target = Rect::from_min_size({28, 58}, {304, 20});
  Response r;
  FrameOutput out = h.frame([&](Ui& ui) {
    r = ui.put(target, TextEdit::singleline(text)
                           .id_salt("goal")
                           .desired_width(304)
                           .frame(false)
                           .margin({})
                           .horizontal_align(Align::Center)
                           .font(FontId::proportional(16)));
  });
  EXPECT_EQ(r.rect, target);
  const TextShape* t = find_text(out, "mid");
  ASSERT_NE(t, nullptr);
  float centre = t->pos.x + t->galley->size().x / 2;
  EXPECT_NEAR(centre, target.center().x, 0.01);
  // No frame: nothing but the text is painted.
  EXPECT_EQ(out.shapes.size(), 1u);
}

}  // namespace
}  // namespace quill::gui::testing

namespace quill::gui::testing {
namespace {

// Tab back into a field: the caret stands at the end, as on the field's first focus, not where
// it was left.
TEST(TextEditFocusTest, TabBackIntoAFieldPutsTheCaretAtTheEnd) {
  Harness h;
  std::string first = "hello world", second;
  Response a;
  auto build = [&](Ui& ui) {
    a = ui.add(TextEdit::singleline(first).id_salt("first"));
    ui.add(TextEdit::singleline(second).id_salt("second"));
  };
  h.frame(build);
  h.move(a.rect.center()).press(a.rect.center()).release(a.rect.center());
  h.frame(build);
  h.key(Key::Home);
  h.frame(build);
  h.key(Key::Tab);
  h.frame(build);
  h.key(Key::Tab, shift());
  h.frame(build);
  h.frame(build);
  ASSERT_TRUE(a.has_focus);
  h.text("X");
  h.frame(build);
  EXPECT_EQ(first, "hello worldX");
}

// A button opens a field and hands it the keyboard, in the frame of the press or in a later one:
// the key that pressed the button stays out of the field, what is typed after it goes in.
TEST(TextEditFocusTest, AFieldOpenedByAKeyTakesOnlyTheKeysAfterIt) {
  struct Case {
    const char* name;
    Key key;
    bool same_frame;
    std::vector<Event> press;  // the frame of the press
    std::vector<Event> next;   // the frame after it
    std::string want;
  } cases[] = {
      {"enter, typed with it",
       Key::Enter,
       true,
       {event::Text{"q"}, event::Key{Key::Enter, true, false, {}}, event::Text{"Lo"},
        event::Key{Key::Enter, false, false, {}}},
       {event::Text{"x"}},
       "AdaLox"},
      {"space, typed with it",
       Key::Space,
       true,
       {event::Key{Key::Space, true, false, {}}, event::Text{" "}, event::Text{"Lo"},
        event::Key{Key::Space, true, false, {}}, event::Text{" "}},
       {},
       "AdaLo "},
      {"enter, typed a frame later",
       Key::Enter,
       false,
       {event::Key{Key::Enter, true, false, {}}},
       {event::Key{Key::Enter, false, false, {}}, event::Text{"Lo"},
        event::Key{Key::Space, true, false, {}}, event::Text{" "},
        event::Key{Key::Space, false, false, {}}, event::Text{"x"}},
       "AdaLo x"},
      {"space, its text a frame later",
       Key::Space,
       false,
       {event::Key{Key::Space, true, false, {}}},
       {event::Text{" "}, event::Key{Key::Space, false, false, {}}, event::Text{"Lo"},
        event::Key{Key::Space, true, false, {}}, event::Text{" "}},
       "AdaLo "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    bool open = false, take = false;
    std::string text = "Ada";
    Response button;
    auto build = [&](Ui& ui) {
      if (!open) {
        button = ui.button("Edit");
        if (!button.clicked) return;
        open = take = true;
        if (!c.same_frame) return;  // drawn in the next frame
      }
      const Id id = ui.id().with("name");
      if (std::exchange(take, false)) ui.ctx().move_focus(id);
      ui.add(TextEdit::singleline(text).id(id));
    };
    h.frame(build);
    h.key(Key::Tab);
    h.frame(build);
    h.frame(build);
    ASSERT_TRUE(button.has_focus);
    h.events = c.press;
    h.frame(build);
    ASSERT_TRUE(open);
    h.events = c.next;
    h.frame(build);
    EXPECT_EQ(text, c.want);
    EXPECT_TRUE(h.ctx.text_field_focused());
  }
}

// Text typed just before a press on another field, in the same frame, stays in the field that
// held the keyboard; what comes after the press goes to the new one.
TEST(TextEditFocusTest, KeysBeforeAPressOnAnotherFieldStayInTheFirst) {
  Harness h;
  std::string a, b;
  Response ra, rb;
  auto build = [&](Ui& ui) {
    ra = ui.add(TextEdit::singleline(a).id_salt("a"));
    rb = ui.add(TextEdit::singleline(b).id_salt("b"));
  };
  h.frame(build);
  const Pos2 pa = ra.rect.center(), pb = rb.rect.center();
  h.move(pa).press(pa).release(pa);
  h.frame(build);
  ASSERT_TRUE(ra.has_focus);
  h.text("hi");
  h.move(pb).press(pb).release(pb);
  h.text("yo");
  h.frame(build);
  EXPECT_TRUE(rb.has_focus);
  EXPECT_EQ(a, "hi");
  EXPECT_EQ(b, "yo");
}

// A field disabled while it holds the keyboard keeps it but takes no keys until enabled again.
TEST(TextEditFocusTest, AFieldDisabledWhileFocusedTakesNoKeys) {
  Harness h;
  std::string text = "ab";
  bool enabled = true;
  Response r;
  auto build = [&](Ui& ui) {
    r = ui.add_enabled(enabled, TextEdit::singleline(text).id_salt("f"));
  };
  h.frame(build);
  h.move(r.rect.center()).press(r.rect.center()).release(r.rect.center());
  h.frame(build);
  ASSERT_TRUE(r.has_focus);
  enabled = false;
  h.frame(build);
  h.text("x").key(Key::Backspace);
  h.frame(build);
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(r.has_focus);
  EXPECT_FALSE(h.ctx.text_field_focused());
  enabled = true;
  h.frame(build);
  h.text("c");
  h.frame(build);
  EXPECT_EQ(text, "abc");
}

// A single-line text wider than its field: the glyphs and the caret stay inside the margins
// at either end, and once the field lets the keyboard go it shows where the text starts.
TEST(TextEditEdgesTest, ALongLineStaysInsideTheMarginsAndShowsItsStartWhenLetGo) {
  Harness h;
  std::string text = "a goal far too long to fit in a narrow field of text";
  const float pad = 6;
  Response r;
  auto build = [&](Ui& ui) {
    r = ui.add(TextEdit::singleline(text)
                   .id_salt("long")
                   .frame(false)
                   .desired_width(120)
                   .margin(Margin::symmetric(pad, 0))
                   .horizontal_align(Align::Center));
  };
  const Stroke caret = h.ctx.style()->visuals.text_cursor.stroke;
  auto drawn = [&](const FrameOutput& out) {
    struct Drawn {
      std::optional<float> caret_x;
      std::optional<Rect> text_clip;
      std::optional<float> text_x;
    } d;
    for (const ClippedShape& c : out.shapes) {
      if (const auto* l = c.shape.as<LineSegmentShape>(); l && l->stroke == caret) {
        d.caret_x = l->points[0].x;
      }
      if (const auto* t = c.shape.as<TextShape>(); t && t->galley->job.text == text) {
        d.text_clip = c.clip_rect;
        d.text_x = t->pos.x;
      }
    }
    return d;
  };
  h.frame(build);
  h.move(r.rect.center()).press(r.rect.center()).release(r.rect.center());
  h.frame(build);
  for (Key k : {Key::End, Key::Home, Key::End}) {
    SCOPED_TRACE(static_cast<int>(k));
    h.key(k);
    const auto d = drawn(h.frame(build));
    ASSERT_TRUE(d.caret_x && d.text_clip);
    EXPECT_GE(*d.caret_x, r.rect.min.x + pad - 0.01f);
    EXPECT_LE(*d.caret_x, r.rect.max.x - pad + 0.01f);
    EXPECT_GE(d.text_clip->min.x, r.rect.min.x + pad - caret.width - 0.01f);
    EXPECT_LE(d.text_clip->max.x, r.rect.max.x - pad + caret.width + 0.01f);
  }
  h.key(Key::Escape);
  h.frame(build);
  const auto d = drawn(h.frame(build));
  ASSERT_TRUE(d.text_x);
  EXPECT_FALSE(d.caret_x);
  EXPECT_NEAR(*d.text_x, r.rect.min.x + pad, 0.01f);
}

}  // namespace
}  // namespace quill::gui::testing
