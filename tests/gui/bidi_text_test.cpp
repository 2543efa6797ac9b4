// Right-to-left text: each run shaped with its own script and direction, lines put in the order
// they read, wrapping in the order of the text.
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/bidi.h"
#include "gui/font_face.h"
#include "gui/fonts.h"
#include "gui/layers.h"
#include "gui/painter.h"
#include "gui/render.h"

namespace quill::gui {
namespace {

Fonts& shared_fonts() {
  static Fonts f;
  return f;
}

struct TextRun {
  std::string text;
  bool right_to_left;
};

struct Placed {
  std::uint32_t glyph = 0;
  float x = 0;  // where the glyph is drawn
};

// The glyphs HarfBuzz gives the run in the face at the em size, left to right from `left`, shaped
// as layout shapes the text of a person (no optional ligatures). Moves `left` past the run.
std::vector<Placed> harfbuzz_glyphs(const FontFace& face, float em, const TextRun& run,
                                    float& left) {
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, run.text.data(), static_cast<int>(run.text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_buffer_set_direction(buf, run.right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_feature_t off[3];
  hb_feature_from_string("liga=0", -1, &off[0]);
  hb_feature_from_string("clig=0", -1, &off[1]);
  hb_feature_from_string("dlig=0", -1, &off[2]);
  if (face.has_color()) {
    hb_shape(face.hb_font(), buf, nullptr, 0);
  } else {
    hb_shape(face.hb_font(), buf, off, 3);
  }
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  const float unit = em / face.units_per_em();
  std::vector<Placed> out;
  for (unsigned i = 0; i < n; ++i) {
    out.push_back({info[i].codepoint, left + static_cast<float>(pos[i].x_offset) * unit});
    left += static_cast<float>(pos[i].x_advance) * unit;
  }
  hb_buffer_destroy(buf);
  return out;
}

// The drawn glyphs of a row from left to right by their cells.
std::vector<const Glyph*> left_to_right(const Row& row) {
  std::vector<const Glyph*> out;
  for (const Glyph& g : row.glyphs) {
    if (g.face >= 0) out.push_back(&g);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Glyph* a, const Glyph* b) { return a->x < b->x; });
  return out;
}

const Glyph& glyph_of(const Row& row, char32_t c) {
  for (const Glyph& g : row.glyphs) {
    if (g.chr == c) return g;
  }
  ADD_FAILURE() << "no glyph for U+" << std::hex << static_cast<std::uint32_t>(c);
  return row.glyphs.front();
}

struct BidiCase {
  const char* name;
  std::string text;
  // The runs from left to right, each in one face.
  std::vector<TextRun> runs;
  // A letter whose shaped glyph must differ from its lone form (it joins its neighbours).
  char32_t joined = 0;
};

TEST(BidiText, RunsAreShapedAndOrderedAsHarfBuzzShapesEachRun) {
  const std::vector<BidiCase> cases = {
      {"Arabic alone", "سارة", {{"سارة", true}}, U'ا'},
      {"Arabic with a vowel mark", "سَارة", {{"سَارة", true}}, U'س'},
      {"Hebrew alone", "שרה כהן", {{"כהן", true}, {" ", true}, {"שרה", true}}},
      {"Arabic with digits", "سارة 42", {{"42", false}, {" ", true}, {"سارة", true}}, U'س'},
      {"Latin with an Arabic word inside",
       "Hi سارة there",
       {{"Hi ", false}, {"سارة", true}, {" there", false}},
       U'س'},
      {"an Arabic name in brackets, which turn to face it",
       "(سارة)",
       {{")", true}, {"سارة", true}, {"(", true}},
       U'س'},
      {"emoji after an Arabic name", "سارة 🌸", {{"🌸", true}, {" ", true}, {"سارة", true}}, U'ا'},
  };
  for (const BidiCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = shared_fonts().layout_no_wrap(c.text, FontId::proportional(16), Color32::kWhite);
    ASSERT_EQ(g->rows.size(), 1u);
    const Row& row = g->rows[0];
    // The row keeps the characters in the order of the text.
    EXPECT_EQ(g->text(), c.text);
    std::vector<Placed> expected;
    float left = 0;
    for (const TextRun& run : c.runs) {
      const char32_t first = utf8_to_u32(run.text).front();
      const Glyph& at = glyph_of(row, first);
      ASSERT_GE(at.face, 0);
      EXPECT_EQ(at.right_to_left(), run.right_to_left) << run.text;
      auto hb =
          harfbuzz_glyphs(*g->faces[static_cast<std::size_t>(at.face)], at.font_size, run, left);
      expected.insert(expected.end(), hb.begin(), hb.end());
    }
    std::vector<Placed> drawn;
    for (const Glyph& gl : row.glyphs) {
      if (gl.face >= 0) drawn.push_back({gl.glyph_id, gl.x + gl.offset.x});
    }
    auto by_x = [](const Placed& a, const Placed& b) { return a.x < b.x; };
    std::stable_sort(expected.begin(), expected.end(), by_x);
    std::stable_sort(drawn.begin(), drawn.end(), by_x);
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].glyph, expected[i].glyph) << "glyph " << i;
      EXPECT_NEAR(drawn[i].x, expected[i].x, 1e-2f) << "glyph " << i;
    }
    EXPECT_NEAR(row.rect.width(), left, 1e-2f);
    if (c.joined) {
      const Glyph& j = glyph_of(row, c.joined);
      EXPECT_NE(j.glyph_id, g->faces[static_cast<std::size_t>(j.face)]->glyph_index(c.joined));
    }
  }
}

TEST(BidiText, WrappingBreaksInTheOrderOfTheTextAndEachRowReadsRightToLeft) {
  const std::string text = "سارة مريم ليلى نور";
  const float one_word = shared_fonts()
                             .layout_no_wrap("سارة مريم", FontId::proportional(16), Color32::kWhite)
                             ->size()
                             .x;
  LayoutJob job = LayoutJob::simple(text, FontId::proportional(16), Color32::kWhite, one_word + 1);
  auto g = shared_fonts().layout_job(job);
  ASSERT_EQ(g->rows.size(), 2u);
  EXPECT_EQ(g->text(), text);
  EXPECT_EQ(g->rows[0].glyphs.front().chr, U'س');
  EXPECT_EQ(g->rows[1].glyphs.front().chr, U'ل');
  for (const Row& row : g->rows) {
    // The first word of each row is its rightmost; the space it broke at does not push the
    // row's words off its left edge.
    auto shown = left_to_right(row);
    std::erase_if(shown, [](const Glyph* gl) { return gl->chr == U' '; });
    EXPECT_EQ(shown.back(), &row.glyphs.front());
    EXPECT_NEAR(row.rect.min.x, 0, 1e-3f);
    EXPECT_LE(row.rect.max.x, one_word + 1);
  }
  // Cut to one row, the text ends with the overflow mark on its left, where it reads to.
  job.wrap.max_rows = 1;
  auto cut = shared_fonts().layout_job(job);
  ASSERT_EQ(cut->rows.size(), 1u);
  EXPECT_TRUE(cut->elided);
  const Row& row = cut->rows[0];
  ASSERT_EQ(row.glyphs.back().chr, U'\u2026');
  const auto shown = left_to_right(row);
  EXPECT_EQ(shown.front(), &row.glyphs.back());
  EXPECT_EQ(shown.back(), &row.glyphs.front());
  EXPECT_LE(row.rect.max.x, one_word + 1);
}

TEST(BidiText, EachParagraphTakesTheDirectionOfItsOwnText) {
  auto g =
      shared_fonts().layout_no_wrap("سارة 42\nHi سارة", FontId::proportional(16), Color32::kWhite);
  ASSERT_EQ(g->rows.size(), 2u);
  // The number goes to the left of the Arabic name; below, the Arabic name to the right of the
  // Latin word.
  auto x_of = [](const Row& row, char32_t c) {
    for (const Glyph& gl : row.glyphs) {
      if (gl.chr == c) return gl.x;
    }
    return -1.0f;
  };
  EXPECT_LT(x_of(g->rows[0], U'4'), x_of(g->rows[0], U'س'));
  EXPECT_GT(x_of(g->rows[1], U'س'), x_of(g->rows[1], U'H'));
  EXPECT_EQ(g->text(), "سارة 42\nHi سارة");
}

TEST(BidiText, LevelsFollowTheParagraphsFirstStrongCharacter) {
  struct LevelCase {
    std::u32string text;
    std::uint8_t base;
    std::vector<std::uint8_t> levels;
  };
  const std::vector<LevelCase> cases = {
      {U"ab", 0, {0, 0}},
      {U"\u05e9\u05e8", 1, {1, 1}},
      {U"12 \u05e9", 1, {2, 2, 1, 1}},
      {U"a \u05e9 b", 0, {0, 0, 1, 0, 0}},
      {U"", 0, {}},
  };
  for (const auto& c : cases) {
    auto p = paragraph_levels(c.text);
    EXPECT_EQ(p.base, c.base);
    EXPECT_EQ(p.levels, c.levels);
  }
  const std::vector<std::uint8_t> mixed = {0, 0, 1, 1, 2, 2, 1, 0};
  EXPECT_EQ(visual_order(mixed), (std::vector<std::uint32_t>{0, 1, 6, 4, 5, 3, 2, 7}));
  EXPECT_FALSE(has_right_to_left(U"plain text, ünïcödé, 李雷, 🌸"));
  EXPECT_TRUE(has_right_to_left(U"a\u200fb"));
  EXPECT_TRUE(has_right_to_left(U"\u0633"));
}

// A name set into the program's own words keeps its direction and its marks to itself: the words
// around it stay where they are, and the paragraph takes its direction from them.
TEST(BidiText, AnIsolatedNameReordersNoneOfTheWordsAroundIt) {
  struct Case {
    std::string before, name, after;
    std::string shown;  // from left to right, the marks left out
  } cases[] = {
      // An override in the name would turn the rest of the line around.
      {"Send ", "\u202EAda", " a heart", "Send adA a heart"},
      // A closing isolate in the name cannot end the wrapper early.
      {"Send ", "\u2069\u202EAda", " a heart", "Send adA a heart"},
      // A name that starts the line does not set the paragraph's direction.
      {"", "\u0633\u0627\u0631\u0629", " \xC2\xB7 profile",
       "\u0629\u0631\u0627\u0633 \xC2\xB7 profile"},
      {"View ", "\u05e9\u05e8\u05d4", "'s profile", "View \u05d4\u05e8\u05e9's profile"},
  };
  for (const Case& c : cases) {
    const std::string text = c.before + isolate_outside_text(c.name) + c.after;
    SCOPED_TRACE(text);
    auto g = shared_fonts().layout_no_wrap(text, FontId::proportional(14), Color32::kWhite);
    ASSERT_EQ(g->rows.size(), 1u);
    std::string shown;
    for (const Glyph* gl : left_to_right(g->rows[0])) {
      if (gl->advance > 0) append_utf8(shown, gl->chr);
    }
    EXPECT_EQ(shown, c.shown);
  }
  // Names with nothing that turns direction stay as written.
  EXPECT_EQ(isolate_outside_text("Ada L\u00f6w"), "Ada L\u00f6w");
  EXPECT_EQ(isolate_outside_text("\u2067x"), "\u2068\u2067x\u2069\u2069");
}

// The isolate's marks take no room and draw nothing.
TEST(BidiText, IsolateMarksDrawNothing) {
  auto fonts = std::make_shared<Fonts>();
  auto draw = [&](const std::string& text) {
    GraphicLayers layers;
    Painter painter(layers, fonts, LayerId{});
    auto galley = painter.layout_no_wrap(text, FontId::proportional(20), Color32::kWhite);
    painter.galley({4, 4}, galley, Color32::kWhite);
    Renderer r;
    return std::pair{galley->size().x, r.render(layers.drain(), {240, 40}, 1)};
  };
  const auto [plain_width, plain] = draw("Send \u05e9\u05e8\u05d4 a heart");
  const auto [width, isolated] =
      draw("Send " + isolate_outside_text("\u05e9\u05e8\u05d4") + " a heart");
  EXPECT_NEAR(width, plain_width, 0.01f);
  EXPECT_TRUE(isolated.pixels == plain.pixels);
}

}  // namespace
}  // namespace quill::gui
