/*
 * Pins the text that the SVG writer produces, from single numbers and colour attributes up through
 * shapes and text runs to whole documents. Many expectations compare complete strings, so
 * attribute order, spacing and line ends are part of what is tested. Text is tested mainly on
 * galleys put together by hand, whose round advances and ascents let positions be worked out on
 * paper; the right-to-left test uses real fonts instead and derives its expectations from the
 * galley it gets back. The later tests build on the number and colour rules set by the first ones.
 */
#include "svg/svg_writer.h"

#include <gtest/gtest.h>

#include "gui/fonts.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace quill::svg {
namespace {

using gui::ClippedShape;
using gui::Color32;
using gui::CornerRadius;
using gui::Rect;
using gui::Shape;
using gui::Stroke;
using gui::StrokeKind;

// Opening line for a canvas of 360 by 480. It matches the document tests because they pass those
// same two numbers to shapes_to_svg; changing one side means changing the other.
constexpr const char* kOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 360 480\" width=\"360\" "
    "height=\"480\">\n";
// The names with spaces are in single quotes because the list is placed inside a double-quoted
// attribute.
constexpr const char* kSans =
    "-apple-system, BlinkMacSystemFont, 'Segoe UI', Helvetica, Arial, sans-serif";

// Rounding comes first, then trailing zeros and a bare point are dropped: 2.346 gives 2.35, and
// 0.004 gives 0.00 and then 0. The sign survives rounding, so -0.001 becomes -0. Zeros before the
// point must stay, which 100 and 1000000 guard, the latter also ruling out exponent notation.
TEST(SvgNum, TwoDecimalsWithoutTrailingZeros) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{12.5f, "12.5"},   {3.0f, "3"},     {0.004f, "0"},
                        {-0.001f, "-0"},   {100.0f, "100"}, {2.346f, "2.35"},
                        {-7.25f, "-7.25"}, {0.1f, "0.1"},   {1e6f, "1000000"}};
  for (const auto& c : cases) EXPECT_EQ(svg_num(c.value), c.text) << c.value;
  // Values that are not finite still give text; the degenerate rectangle test below depends on
  // this spelling of NaN.
  EXPECT_EQ(svg_num(std::numeric_limits<float>::quiet_NaN()), "NaN");
  EXPECT_EQ(svg_num(std::numeric_limits<float>::infinity()), "inf");
}

// The stored channels are sRGB values multiplied by alpha in linear light, so a plain division by
// alpha would give wrong results. For 128 with alpha 128, the linear value is about 0.216; divided
// by 0.502 it is about 0.43, which encodes back to 175, or af. In the same way 188 at alpha 128
// comes back as ff. The opacity is alpha over 255 to two decimals, and is left out at 255.
TEST(SvgColor, PremultipliedColoursComeOutStraight) {
  struct Case {
    Color32 color;
    const char* attrs;
  };
  const Case cases[] = {
      {{188, 188, 188, 128}, " fill=\"#ffffff\" fill-opacity=\"0.5\""},
      {{137, 0, 0, 64}, " fill=\"#ff0000\" fill-opacity=\"0.25\""},
      {{0x12, 0xab, 0x56, 255}, " fill=\"#12ab56\""},
      {{128, 128, 128, 128}, " fill=\"#afafaf\" fill-opacity=\"0.5\""},
      {{0, 0, 0, 0}, " fill=\"none\""},
      // Transparent whatever the colour channels say.
      {{40, 40, 40, 0}, " fill=\"none\""},
  };
  for (const auto& c : cases) EXPECT_EQ(svg_color_attr("fill", c.color), c.attrs);
  // The toolkit's own premultiplication is the inverse for these colours.
  EXPECT_EQ(svg_color_attr("fill", Color32::from_rgba_unmultiplied(255, 0, 0, 64)),
            " fill=\"#ff0000\" fill-opacity=\"0.25\"");
}

// A stroke yields attributes when its width is above zero and its colour is not fully transparent.
// Otherwise the result is an empty string rather than stroke="none", which SVG would treat the
// same way, as no stroke is its default.
TEST(SvgColor, StrokeAttributesOnlyForVisibleStrokes) {
  EXPECT_EQ(svg_stroke_attrs(Stroke(1.5f, Color32::kWhite)),
            " stroke=\"#ffffff\" stroke-width=\"1.5\"");
  EXPECT_EQ(svg_stroke_attrs(Stroke(2, {137, 0, 0, 64})),
            " stroke=\"#ff0000\" stroke-opacity=\"0.25\" stroke-width=\"2\"");
  EXPECT_EQ(svg_stroke_attrs(Stroke(0, Color32::kWhite)), "");
  EXPECT_EQ(svg_stroke_attrs(Stroke(-1, Color32::kWhite)), "");
  EXPECT_EQ(svg_stroke_attrs(Stroke(3, Color32::kTransparent)), "");
}

// With no clip to define, the defs block is left out as well.
TEST(SvgDocument, NoShapesIsOpeningAndClosingLine) {
  EXPECT_EQ(shapes_to_svg({}, 360, 480), std::string(kOpen) + "</svg>\n");
}

// A clip is first cut down to the canvas and then compared, so two different rectangles can end up
// as one definition. The one from (-10, 20) to (400, 300) becomes x 0, y 20, width 360, height
// 280, and the last one in the list clamps to the same values and reuses c0.
TEST(SvgDocument, ClipsAreClampedSharedAndNumbered) {
  const Shape dot = Shape::circle_filled({1, 2}, 3, Color32::kWhite);
  // The order matters here: numbers go to clips in order of first use. The empty mesh comes
  // between the first two clips that are written, so (10, 10) to (20, 20) gets c1 only if the mesh
  // used no number.
  std::vector<ClippedShape> shapes = {
      {Rect::everything(), dot},
      {Rect{{-10, 20}, {400, 300}}, dot},
      // Not written at all: it takes no clip number.
      {Rect{{50, 50}, {60, 60}}, Shape::mesh({})},
      {Rect{{0, 0}, {360, 480}}, dot},  // exactly the canvas: no group
      {Rect{{10, 10}, {20, 20}}, dot},
      {Rect{{-1, 20}, {360.5f, 300}}, dot},  // clamps to the first clip
  };
  const std::string c = "<circle cx=\"1\" cy=\"2\" r=\"3\" fill=\"#ffffff\"/>\n";
  // The groups follow the order of the shapes, and c0 is opened twice instead of being merged,
  // since SVG paints later elements over earlier ones and regrouping could change what covers
  // what.
  const std::string expected = std::string(kOpen) +
                               "<defs>\n"
                               "<clipPath id=\"c0\"><rect x=\"0\" y=\"20\" width=\"360\" "
                               "height=\"280\"/></clipPath>\n"
                               "<clipPath id=\"c1\"><rect x=\"10\" y=\"10\" width=\"10\" "
                               "height=\"10\"/></clipPath>\n"
                               "</defs>\n" +
                               c + "<g clip-path=\"url(#c0)\">\n" + c + "</g>\n" + c +
                               "<g clip-path=\"url(#c1)\">\n" + c + "</g>\n" +
                               "<g clip-path=\"url(#c0)\">\n" + c + "</g>\n" + "</svg>\n";
  EXPECT_EQ(shapes_to_svg(shapes, 360, 480), expected);
}

// SVG centres a stroke on the outline, so the other two kinds are reached by moving the outline
// half the stroke width. With width 2, Inside moves each edge in by 1: x goes from 10 to 11, the
// width from 100 to 98 and the radius from 6 to 5. Outside does the reverse.
TEST(SvgShapes, Rectangles) {
  const Rect r{{10, 20}, {110, 60}};
  const Stroke s(2, Color32::kBlack);
  const char* fill_stroke = " fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
  struct Case {
    CornerRadius radius;
    Stroke stroke;
    StrokeKind kind;
    std::string svg;
  };
  // In the first bar path the pen starts bottom left at (10, 60), rises 34 to y 26, curves to (16,
  // 20), runs 88 to x 104, curves to (110, 26) and drops 34 to the bottom, where Z closes the
  // square-cornered base. For the plain rectangle with radius 255, the limit is half of 40, hence
  // rx 20.
  const Case cases[] = {
      {CornerRadius::same(6), s, StrokeKind::Middle,
       std::string("<rect x=\"10\" y=\"20\" width=\"100\" height=\"40\" rx=\"6\"") + fill_stroke},
      {CornerRadius::same(6), s, StrokeKind::Inside,
       std::string("<rect x=\"11\" y=\"21\" width=\"98\" height=\"38\" rx=\"5\"") + fill_stroke},
      {CornerRadius::same(6), s, StrokeKind::Outside,
       std::string("<rect x=\"9\" y=\"19\" width=\"102\" height=\"42\" rx=\"7\"") + fill_stroke},
      // Only the north-west radius counts, limited to half the shorter side.
      {{255, 0, 3, 0},
       {},
       StrokeKind::Inside,
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"40\" rx=\"20\" fill=\"#ffffff\"/>\n"},
      // A stroke of no width does not move the edge.
      {{},
       Stroke(0, Color32::kBlack),
       StrokeKind::Outside,
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"40\" rx=\"0\" fill=\"#ffffff\"/>\n"},
      // Rounded top, square bottom: the bar path with r 6, whatever the north-east radius.
      {{6, 2, 0, 0},
       s,
       StrokeKind::Middle,
       std::string("<path d=\"M10 60v-34q0 -6 6 -6h88q6 0 6 6v34Z\"") + fill_stroke},
      // The bar's r is not grown with the stroke; the outline moves the edges only.
      {{6, 6, 0, 0},
       s,
       StrokeKind::Inside,
       std::string("<path d=\"M11 59v-32q0 -6 6 -6h86q6 0 6 6v32Z\"") + fill_stroke},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shape_to_svg(Shape::rect(r, c.radius, Color32::kWhite, c.stroke, c.kind)), c.svg);
  }
}

TEST(SvgShapes, BarShorterThanItsRadius) {
  // r is the smallest of half the width, the radius and the height.
  EXPECT_EQ(shape_to_svg(Shape::rect_filled(Rect{{0, 0}, {8, 3}}, {20, 20, 0, 0}, Color32::kWhite)),
            "<path d=\"M0 3v0q0 -3 3 -3h2q3 0 3 3v0Z\" fill=\"#ffffff\"/>\n");
}

// Rectangles with swapped corners or NaN must still come back as text. The swapped one keeps its
// negative size, but its radius is held at 0 instead of following half of -10.
TEST(SvgShapes, DegenerateRectanglesDoNotStop) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(shape_to_svg(
                Shape::rect_filled(Rect{{10, 10}, {0, 0}}, CornerRadius::same(4), Color32::kWhite)),
            "<rect x=\"10\" y=\"10\" width=\"-10\" height=\"-10\" rx=\"0\" fill=\"#ffffff\"/>\n");
  std::string s = shape_to_svg(
      Shape::rect_filled(Rect{{nan, 0}, {10, 10}}, CornerRadius::same(4), Color32::kWhite));
  // Just the start of the element is checked, as the NaN corner also spreads into the values
  // computed from it.
  EXPECT_NE(s.find("<rect x=\"NaN\""), std::string::npos) << s;
}

TEST(SvgShapes, CirclesLinesAndPaths) {
  struct Case {
    Shape shape;
    std::string svg;
  };
  const Stroke red(1.5f, Color32::kRed);
  // The colour comes from a callback for each point, so there is no single colour to put in an
  // attribute; the expected path below carries no stroke attributes.
  const auto per_point = gui::PathStroke(2, [](const Rect&, gui::Pos2) { return Color32::kRed; });
  // The three-point line asks for round joins while the single segment, having no corner, does
  // not. A polygon differs from a line by its closing Z. Shapes that give an empty string add
  // nothing inside a list either, and a nested list is written flat, in order, without a group of
  // its own.
  const Case cases[] = {
      {Shape::circle({10, 20.5f}, 4, Color32::kBlue, red),
       "<circle cx=\"10\" cy=\"20.5\" r=\"4\" fill=\"#0000ff\" stroke=\"#ff0000\" "
       "stroke-width=\"1.5\"/>\n"},
      {Shape::circle({1, 2}, 3, Color32::kBlue, Stroke(0, Color32::kRed)),
       "<circle cx=\"1\" cy=\"2\" r=\"3\" fill=\"#0000ff\"/>\n"},
      {Shape::circle_stroke({1, 2}, 3, red),
       "<circle cx=\"1\" cy=\"2\" r=\"3\" fill=\"none\" stroke=\"#ff0000\" "
       "stroke-width=\"1.5\"/>\n"},
      {Shape::line_segment({0, 1}, {2.25f, 3}, red),
       "<path d=\"M0 1L2.25 3\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1.5\"/>\n"},
      {Shape::line({{0, 0}, {1, 1}, {2, 0}}, red),
       "<path d=\"M0 0L1 1L2 0\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1.5\" "
       "stroke-linejoin=\"round\"/>\n"},
      {Shape::polygon({{0, 0}, {4, 0}, {2, 3}}, Color32::kBlue, Stroke(0, Color32::kRed)),
       "<path d=\"M0 0L4 0L2 3Z\" fill=\"#0000ff\"/>\n"},
      {Shape::line({{0, 0}, {1, 1}}, per_point), "<path d=\"M0 0L1 1\" fill=\"none\"/>\n"},
      {Shape::line({}, red), ""},
      {Shape::mesh({}), ""},
      {gui::EllipseShape{{1, 1}, {2, 3}, Color32::kRed, {}}, ""},
      {gui::CubicBezierShape{}, ""},
      {gui::ListShape{{Shape::circle_filled({1, 2}, 3, Color32::kBlue),
                       gui::ListShape{{Shape::line_segment({0, 0}, {1, 0}, red)}}, Shape{}}},
       "<circle cx=\"1\" cy=\"2\" r=\"3\" fill=\"#0000ff\"/>\n"
       "<path d=\"M0 0L1 0\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1.5\"/>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape_to_svg(c.shape), c.svg);
}

// A galley built by hand: every glyph `advance` wide, rows `row_height` apart.
struct GalleyBuilder {
  // Shared with the shapes made from it, so rows and sections should be complete before the galley
  // is handed to the writer.
  std::shared_ptr<gui::Galley> g = std::make_shared<gui::Galley>();
  float top = 0;

  // Returns the index that glyphs() stores in its glyphs. That index is what ties a glyph to its
  // format here; the section's other members stay zero.
  std::uint32_t section(gui::FontFamily family, float size, Color32 color, float spacing = 0) {
    gui::TextFormat f;
    f.font_id = {size, std::move(family)};
    f.color = color;
    f.extra_letter_spacing = spacing;
    g->job.sections.push_back({0, 0, 0, f});
    return static_cast<std::uint32_t>(g->job.sections.size() - 1);
  }
  // The rectangle has no size; its top is what the expected baselines use. A row at 24 in a galley
  // placed at y 10, with ascent 16, gives y 50.
  void row(float row_top) {
    g->rows.emplace_back();
    g->rows.back().rect = Rect{{0, row_top}, {0, row_top}};
  }
  // Adds to the latest row, so row() must have been called first: back() on an empty vector is
  // undefined.
  void glyphs(std::u32string_view text, std::uint32_t section, float advance, float ascent) {
    auto& row = g->rows.back();
    // Continues at the right edge of the last glyph, which lets several calls with different
    // sections and advances form one unbroken row.
    float x = row.glyphs.empty() ? 0 : row.glyphs.back().x + row.glyphs.back().advance;
    for (char32_t c : text) {
      gui::Glyph gl;
      gl.chr = c;
      gl.x = x;
      gl.advance = advance;
      gl.font_ascent = ascent;
      gl.section_index = section;
      row.glyphs.push_back(gl);
      x += advance;
    }
  }
};

// The placeholder colour is replaced by the shape's fallback blue, while the red section keeps its
// own colour.
TEST(SvgText, RunsPerSectionWithFamilyEscapingAndLength) {
  GalleyBuilder b;
  auto s0 = b.section(gui::FontFamily::proportional(), 14, Color32::kPlaceholder);
  auto s1 = b.section(gui::FontFamily::named("light"), 20, Color32::kRed, 1);
  auto s2 = b.section(gui::FontFamily::monospace(), 10, Color32::kPlaceholder);
  b.row(0);
  b.glyphs(U"salt & pepper <3", s0, 5, 11);
  // Although not written, these two spaces still take 12 units: the first run ends at 5 + 16 * 5 =
  // 85, so the A after them must start at 97.
  b.glyphs(U"  ", s2, 6, 8);  // blank run: not written
  b.glyphs(U"A", s1, 12, 16);
  b.row(24);
  b.glyphs(U"Hi", s1, 12, 16);
  // The emoji is expected at 0.8 of its section's font size: 14 becomes 11.2. It starts at 5 + 2 *
  // 12 = 29.
  b.glyphs(U"\U0001F600", s0, 14, 11);
  b.row(48);
  b.glyphs(U"ok", s2, 6, 8);
  Shape text = Shape::galley({5, 10}, b.g, Color32::kBlue);
  const std::string style = "style=\"font-variant-numeric:lining-nums\"";
  const std::string sans = std::string("font-family=\"") + kSans + "\"";
  // textLength holds the sum of the advances without the letter spacing after the last glyph: Hi
  // has 2 * 12 - 1 = 23. Runs of a single character have no textLength.
  const std::string expected =
      "<text x=\"5\" y=\"21\" " + sans + " font-size=\"14\" font-weight=\"400\" " + style +
      " fill=\"#0000ff\" textLength=\"80\" lengthAdjust=\"spacingAndGlyphs\" "
      "xml:space=\"preserve\">salt &amp; pepper &lt;3</text>\n"
      "<text x=\"97\" y=\"26\" " +
      sans + " font-size=\"20\" font-weight=\"300\" " + style +
      " fill=\"#ff0000\" xml:space=\"preserve\">A</text>\n"
      "<text x=\"5\" y=\"50\" " +
      sans + " font-size=\"20\" font-weight=\"300\" " + style +
      " fill=\"#ff0000\" textLength=\"23\" lengthAdjust=\"spacingAndGlyphs\" "
      "xml:space=\"preserve\">Hi</text>\n"
      "<text x=\"29\" y=\"45\" " +
      sans + " font-size=\"11.2\" font-weight=\"400\" " + style +
      " fill=\"#0000ff\" xml:space=\"preserve\">\xF0\x9F\x98\x80</text>\n"
      "<text x=\"5\" y=\"66\" font-family=\"ui-monospace, Menlo, Consolas, monospace\" "
      "font-size=\"10\" font-weight=\"400\" " +
      style +
      " fill=\"#0000ff\" textLength=\"12\" lengthAdjust=\"spacingAndGlyphs\" "
      "xml:space=\"preserve\">ok</text>\n";
  EXPECT_EQ(shape_to_svg(text), expected);
}

// Text laid out by the toolkit that mixes directions: an element per direction, a right-to-left
// one anchored at its right edge with its characters in the order of the text, so that a viewer
// shows each piece where the window does.
TEST(SvgText, RightToLeftRunsAreWrittenWhereAndAsTheyRead) {
  gui::Fonts fonts;
  // The leading space keeps a short name such as x from matching the tail of a longer one. A
  // missing attribute gives an empty string, which is what the direction checks compare against
  // for left-to-right pieces. The 3 skips the space, the equals sign and the opening quote.
  auto attr_of = [](const std::string& element, const std::string& name) -> std::string {
    auto at = element.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    at += name.size() + 3;
    return element.substr(at, element.find('"', at) - at);
  };
  struct Piece {
    std::string text;
    bool right_to_left;
  };
  // Sections are in the order of the text, pieces in the order on screen. In the second case the
  // row reads from right to left, so the number, last in the text, is the leftmost piece, and the
  // space belongs to the Arabic one.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> sections;  // text, bold-like second style
    std::vector<Piece> pieces;  // as the window shows them, from left to right
  };
  const std::vector<Case> cases = {
      {"an Arabic name in a section of its own after Latin text",
       {{"Hi ", false}, {"سارة", true}},
       {{"Hi ", false}, {"سارة", true}}},
      {"an Arabic name and its number", {{"سارة 42", false}}, {{"42", false}, {"سارة ", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui::LayoutJob job;
    for (const auto& [text, second] : c.sections) {
      // The different font size gives the second section a format of its own.
      job.append(
          text, 0,
          gui::TextFormat::simple(gui::FontId::proportional(second ? 18 : 14), Color32::kWhite));
    }
    auto galley = fonts.layout_job(job);
    const std::string svg = shape_to_svg(Shape::galley({5, 10}, galley, Color32::kWhite));
    std::vector<std::string> elements;
    for (std::size_t at = svg.find("<text"); at != std::string::npos;
         at = svg.find("<text", at + 1)) {
      // The cut stops just before the closing tag, so each string ends with the element's content
      // and can be matched by its ending.
      elements.push_back(svg.substr(at, svg.find("</text>", at) - at));
    }
    ASSERT_EQ(elements.size(), c.pieces.size()) << svg;
    // Each piece's cells in the galley, found by its characters.
    float next_left = 5;
    for (const Piece& piece : c.pieces) {
      const std::string* element = nullptr;
      for (const auto& e : elements) {
        // The bracket in front makes the piece match the whole content, not just its last
        // characters.
        if (e.ends_with(">" + piece.text)) element = &e;
      }
      ASSERT_NE(element, nullptr) << piece.text << "\n" << svg;
      // Advances are summed for glyphs whose character occurs in the piece. This works because the
      // pieces within a case share no characters; a space in both, for instance, would be counted
      // in both widths.
      float width = 0;
      const auto chars = gui::utf8_to_u32(piece.text);
      for (const gui::Glyph& g : galley->rows[0].glyphs) {
        if (std::find(chars.begin(), chars.end(), g.chr) != chars.end()) width += g.advance;
      }
      // With direction rtl and the default text-anchor, x marks the right end of the text, so the
      // expected anchor is the piece's left edge plus its width.
      const float anchor = piece.right_to_left ? next_left + width : next_left;
      // The tolerance covers the rounding to two decimals, which can shift a coordinate by up to
      // 0.005.
      EXPECT_NEAR(std::stof(attr_of(*element, "x")), anchor, 0.01f) << *element;
      EXPECT_EQ(attr_of(*element, "direction"), piece.right_to_left ? "rtl" : "") << *element;
      // The override makes a viewer lay out the characters strictly in the given direction,
      // including the space, which has no strong direction itself.
      EXPECT_EQ(attr_of(*element, "unicode-bidi"), piece.right_to_left ? "bidi-override" : "");
      next_left += width;
    }
  }
  // The space a right-to-left row was wrapped at stays out of the row's element, which ends at
  // the row's right edge.
  auto one_row = fonts.layout_no_wrap("سارة مريم", gui::FontId::proportional(14), Color32::kWhite);
  // One unit less than the unwrapped width is enough to force a break, and the one space is the
  // place for it.
  auto wrapped = fonts.layout("سارة مريم", gui::FontId::proportional(14), Color32::kWhite,
                              one_row->size().x - 1);
  ASSERT_EQ(wrapped->rows.size(), 2u);
  const std::string svg = shape_to_svg(Shape::galley({5, 10}, wrapped, Color32::kWhite));
  // The first element belongs to the first row, whose right edge is used below.
  const auto first = svg.find("<text");
  const std::string element = svg.substr(first, svg.find("</text>", first) - first);
  EXPECT_TRUE(element.ends_with(">سارة")) << svg;
  EXPECT_NEAR(std::stof(attr_of(element, "x")), 5 + wrapped->rows[0].rect.max.x, 0.01f) << svg;
}

// A family name the writer does not know falls back to the sans-serif list at weight 400. In this
// table light is the one name that changes the weight, and it does so without changing the family
// list.
TEST(SvgText, FamiliesAndWeights) {
  struct Case {
    gui::FontFamily family;
    std::string family_text;
    int weight;
  };
  const Case cases[] = {
      {gui::FontFamily::named("hand"), "Chalkboard, 'Comic Sans MS', 'Segoe Print', cursive", 400},
      {gui::FontFamily::named("serif"),
       "ui-serif, 'New York', 'Palatino Linotype', Palatino, 'Times New Roman', serif", 400},
      {gui::FontFamily::named("light"), kSans, 300},
      {gui::FontFamily::named("system-ui"), kSans, 400},
      {gui::FontFamily::named("anything"), kSans, 400},
  };
  for (const auto& c : cases) {
    GalleyBuilder b;
    auto s = b.section(c.family, 12, Color32::kBlack);
    b.row(0);
    b.glyphs(U"x", s, 5, 9);
    std::string svg = shape_to_svg(Shape::galley({0, 0}, b.g, Color32::kBlack));
    // Joins the three attributes into one piece, so their order and adjacency are tested too.
    std::string want = "font-family=\"" + c.family_text + "\" font-size=\"12\" font-weight=\"" +
                       std::to_string(c.weight) + "\"";
    EXPECT_NE(svg.find(want), std::string::npos) << svg;
  }
}

// The factor scales the stored premultiplied channels along with alpha, so red at 0.5 has about
// 128 in both. Undoing the premultiplication then gives af at opacity 0.5, as in the colour test
// above, and not ff.
TEST(SvgText, OverrideColourAndOpacity) {
  GalleyBuilder b;
  auto s = b.section(gui::FontFamily::proportional(), 12, Color32::kRed);
  b.row(0);
  b.glyphs(U"x", s, 5, 9);
  gui::TextShape t;
  t.galley = b.g;
  t.fallback_color = Color32::kBlue;
  t.opacity_factor = 0.5f;
  EXPECT_NE(shape_to_svg(t).find(" fill=\"#af0000\" fill-opacity=\"0.5\""), std::string::npos);
  // The override wins over the section's own red, which the fallback blue did not replace.
  t.override_text_color = Color32::kWhite;
  EXPECT_NE(shape_to_svg(t).find(" fill=\"#afafaf\" fill-opacity=\"0.5\""), std::string::npos);
  // A factor of 0 makes the colour fully transparent; the element is still written, with fill
  // none.
  t.opacity_factor = 0;
  EXPECT_NE(shape_to_svg(t).find(" fill=\"none\""), std::string::npos);
}

// True when the text is UTF-8 made only of characters that XML 1.0 can carry: tab, line feed,
// carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF.
::testing::AssertionResult only_xml_characters(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // char may be signed, in which case bytes from 0x80 up would be negative and pass the first
    // comparison below.
    auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length; a byte that cannot start a sequence
    // gives 0.
    int n = b < 0x80             ? 1
            : (b & 0xE0) == 0xC0 ? 2
            : (b & 0xF0) == 0xE0 ? 3
            : (b & 0xF8) == 0xF0 ? 4
                                 : 0;
    // Must come before decoding: it keeps the loop over the following bytes inside the string, and
    // a length of 0 would leave the outer loop stuck at the same byte.
    if (n == 0 || i + n > s.size()) {
      return ::testing::AssertionFailure() << "bad UTF-8 at byte " << i;
    }
    // The shift keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For EF BF BD that gives F, then 3FF, then FFFD.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
              (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!ok) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return ::testing::AssertionFailure() << code << " at byte " << i;
    }
    i += static_cast<std::size_t>(n);
  }
  return ::testing::AssertionSuccess();
}

TEST(SvgText, CharactersXmlCannotCarryAreDropped) {
  using namespace std::string_literals;
  // Each run's glyphs and the content written for it; none: no element at all.
  struct Case {
    std::u32string glyphs;
    std::optional<std::string> content;
  };
  // The second entry needs the s suffix: it starts with U+0000, and a string built from a plain
  // pointer would end there and be empty. In the last entry a space is left once the other two
  // characters are dropped, so the run counts as blank.
  const Case cases[] = {
      {U"a\u0001b", "ab"},
      {U"\u0000\u0008x\u000B\u000C\u000E\u001Fy"s, "xy"},
      {U"\uFFFEgoal\uFFFF", "goal"},
      // Tab, line feed and carriage return stay, as do DEL, the C1 controls and U+FFFD.
      {U"t\tn\nr\r\u007F\u0085\u009F\uFFFD", "t\tn\nr\r\x7F\xC2\x85\xC2\x9F\xEF\xBF\xBD"},
      {U"\uD7FF\uE000\U0010FFFF & <", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF &amp; &lt;"},
      // Nothing left to show: not written, like a blank run.
      {U"\u0001\u0002", std::nullopt},
      {U"\u0001 \uFFFF", std::nullopt},
  };
  for (const auto& c : cases) {
    GalleyBuilder b;
    auto s = b.section(gui::FontFamily::proportional(), 12, Color32::kBlack);
    b.row(0);
    b.glyphs(c.glyphs, s, 5, 9);
    // Goes through the whole document so that the character check also covers the markup around
    // the text.
    const std::string doc = shapes_to_svg(
        {{Rect::everything(), Shape::galley({0, 0}, b.g, Color32::kBlack)}}, 360, 480);
    EXPECT_TRUE(only_xml_characters(doc)) << doc;
    if (c.content) {
      // Including the end of the opening tag and the closing tag makes this an exact match of the
      // content, so a leftover character at either end would fail it.
      EXPECT_NE(doc.find("xml:space=\"preserve\">" + *c.content + "</text>\n"), std::string::npos)
          << doc;
    } else {
      EXPECT_EQ(doc.find("<text"), std::string::npos) << doc;
    }
  }
}

}  // namespace
}  // namespace quill::svg
