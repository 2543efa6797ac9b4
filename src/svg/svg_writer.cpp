/*
 * Turns a frame's shapes into SVG text by appending to strings. shapes_to_svg asks shape_to_svg
 * for the markup of one clipped shape at a time, and shape_into picks the writer for its kind,
 * going down into lists. The writers share attr, which drops characters XML cannot hold, and
 * svg_num, which fixes how numbers look. Colours come in premultiplied and leave as straight hex
 * plus an opacity. Elements keep the order of the shapes, since SVG paints later elements over
 * earlier ones.
 */
#include "svg/svg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

namespace quill::svg {

using gui::Color32;

namespace {

// Straight 8-bit channel from a premultiplied one, through linear light.
std::uint8_t unmultiply_channel(std::uint8_t c, float a) {
  // The sRGB curve on a 0 to 255 scale: a straight piece near black, a power above it. With alpha
  // 128, channel 128 becomes about 0.216 here, 0.43 after the division and 175 at the end, where
  // dividing the bytes directly would give 255.
  float l = c <= 10 ? static_cast<float>(c) / 3294.6f
                    : std::pow((static_cast<float>(c) + 14.025f) / 269.025f, 2.4f);
  l /= a;
  if (l <= 0.0f) return 0;
  if (l <= 0.0031308f) return static_cast<std::uint8_t>(l * 3294.6f + 0.5f);
  if (l <= 1.0f) {
    float v = 269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  }
  return 255;
}

template <class... Parts>
std::string concat(const Parts&... parts) {
  std::string s;
  (s.append(std::string_view(parts)), ...);
  return s;
}

// XML 1.0 has no way to carry the other C0 controls, U+FFFE or U+FFFF, not even as
// character references: a document holding one does not parse.
bool is_xml_char(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// UTF-8 text with those characters left out. Everything the writer emits is valid UTF-8 (the
// glyph text is encoded here), so they are single bytes below 0x20 or EF BF BE / EF BF BF.
void append_xml_chars(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 && !is_xml_char(b)) continue;
    // The mask 0xFE ignores the last bit, so BE and BF both match. The length test keeps the two
    // reads inside the text, and the loop's own step moves past the third byte.
    if (b == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
      i += 2;
      continue;
    }
    out += s[i];
  }
}

// The value is not escaped, so it must hold no double quote, ampersand or less-than sign. The font
// lists quote their names with single quotes for this reason.
void attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_xml_chars(out, value);
  out += '"';
}

void num_attr(std::string& out, std::string_view name, float value) {
  attr(out, name, svg_num(value));
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The document embeds no font: a viewer takes the first family in the list that it has, down to
// the generic one at the end.
constexpr std::string_view kSansFamily =
    "-apple-system, BlinkMacSystemFont, 'Segoe UI', Helvetica, Arial, sans-serif";
constexpr std::string_view kMonoFamily = "ui-monospace, Menlo, Consolas, monospace";
constexpr std::string_view kHandFamily = "Chalkboard, 'Comic Sans MS', 'Segoe Print', cursive";
constexpr std::string_view kSerifFamily =
    "ui-serif, 'New York', 'Palatino Linotype', Palatino, 'Times New Roman', serif";

struct FamilyText {
  std::string_view family;
  int weight;
};

FamilyText family_text(const gui::FontFamily& f) {
  using Kind = gui::FontFamily::Kind;
  if (f.kind == Kind::Monospace) return {kMonoFamily, 400};
  if (f.kind == Kind::Name) {
    if (f.name == "hand") return {kHandFamily, 400};
    if (f.name == "light") return {kSansFamily, 300};
    if (f.name == "serif") return {kSerifFamily, 400};
  }
  return {kSansFamily, 400};
}

std::string escape_text(const std::string& s) {
  std::string kept;
  append_xml_chars(kept, s);
  std::string out;
  out.reserve(kept.size());
  for (char c : kept) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::uint8_t fade_channel(std::uint8_t c, float k) {
  float v = static_cast<float>(c) * k + 0.5f;
  // Written as a negation so that NaN also ends at 0; casting NaN or an out-of-range float to a
  // byte is undefined.
  if (!(v > 0.0f)) return 0;
  return static_cast<std::uint8_t>(std::min(v, 255.0f));
}

// Writes one text element for glyphs that text_to_svg found side by side in one section and one
// direction, so the format and the baseline can come from the first glyph alone.
void text_run(std::string& out, const gui::TextShape& t, const gui::Row& row,
              std::span<const gui::Glyph> run) {
  std::string s = glyph_run_text(run);
  bool blank = true;
  bool pictograph = false;
  for (const auto& g : run) {
    // A run of nothing but characters the document cannot hold has nothing to show either.
    if (is_xml_char(g.chr) && !is_white_space(g.chr)) blank = false;
    // One such character shrinks the font size of the whole run to 0.8 of its value: 20 becomes
    // 16.
    if (g.chr >= 0x1F000) pictograph = true;
  }
  if (s.empty() || blank) return;
  const auto& sections = t.galley->job.sections;
  std::uint32_t si = run.front().section_index;
  gui::TextFormat format = si < sections.size() ? sections[si].format : gui::TextFormat{};
  FamilyText fam = family_text(format.font_id.family);
  Color32 c = t.override_text_color                   ? *t.override_text_color
              : format.color == Color32::kPlaceholder ? t.fallback_color
                                                      : format.color;
  float k = t.opacity_factor;
  c = {fade_channel(c.r, k), fade_channel(c.g, k), fade_channel(c.b, k), fade_channel(c.a, k)};
  float size = pictograph ? format.font_id.size * 0.8f : format.font_id.size;
  float left = run.front().x, right = run.front().x + run.front().advance;
  for (const auto& g : run) {
    left = std::min(left, g.x);
    right = std::max(right, g.x + g.advance);
  }
  // A run that reads right to left starts at its right edge; its characters stay in the order of
  // the text and the viewer shows them from the right, shaped as the window shows them.
  const bool right_to_left = run.front().right_to_left();
  out += "<text";
  num_attr(out, "x", t.pos.x + (right_to_left ? right : left));
  // SVG places text by its baseline, so the ascent is added to the top of the row.
  num_attr(out, "y", t.pos.y + row.top() + run.front().font_ascent);
  attr(out, "font-family", fam.family);
  num_attr(out, "font-size", size);
  attr(out, "font-weight", std::to_string(fam.weight));
  attr(out, "style", "font-variant-numeric:lining-nums");
  out += svg_color_attr("fill", c);
  if (right_to_left) {
    attr(out, "direction", "rtl");
    // The override makes digits and Latin letters in the run go right to left too, where the
    // viewer's own ordering would turn them round.
    attr(out, "unicode-bidi", "bidi-override");
  }
  // The viewer's font may be wider or narrower than the measured one, so the run is fitted to the
  // measured length. The spacing after the last glyph is taken off: three advances of 10 with a
  // letter spacing of 2 give 28.
  if (run.size() > 1) {
    float length = 0;
    for (const auto& g : run) length += g.advance;
    num_attr(out, "textLength", length - format.extra_letter_spacing);
    attr(out, "lengthAdjust", "spacingAndGlyphs");
  }
  // Without this, leading and repeated spaces would collapse while textLength still counts them.
  attr(out, "xml:space", "preserve");
  out += '>';
  out += escape_text(s);
  out += "</text>\n";
}

// A text element sets its characters without gaps, so a row is cut wherever the layout left one.
// Left-to-right glyphs of advance 8 at x 0, 8 and 20 make two elements: the first pair, and the
// third alone.
void text_to_svg(std::string& out, const gui::TextShape& t) {
  if (!t.galley) return;
  for (const auto& row : t.galley->rows) {
    std::span<const gui::Glyph> glyphs(row.glyphs);
    std::size_t i = 0;
    while (i < glyphs.size()) {
      // One element per section and direction while each character shows next to the one
      // before it, on the side the direction reads to.
      const bool right_to_left = glyphs[i].right_to_left();
      float left = glyphs[i].x, right = left + glyphs[i].advance;
      std::size_t j = i + 1;
      while (j < glyphs.size() && glyphs[j].section_index == glyphs[i].section_index &&
             glyphs[j].bidi_level == glyphs[i].bidi_level) {
        const gui::Glyph& g = glyphs[j];
        if (!right_to_left && std::abs(g.x - right) <= 1e-3f) {
          right = g.x + g.advance;
        } else if (right_to_left && std::abs(g.x + g.advance - left) <= 1e-3f) {
          left = g.x;
        } else {
          break;
        }
        ++j;
      }
      text_run(out, t, row, glyphs.subspan(i, j - i));
      i = j;
    }
  }
}

// SVG centres a stroke on the outline, so an inside or outside stroke is made by moving the
// outline half the width. For edges 0 to 100 and an inside stroke of 2, o is -1, the outline runs
// from 1 to 99, and the ink at the left covers 0 to 2.
void rect_to_svg(std::string& out, const gui::RectShape& r) {
  const float w = r.stroke.width;
  float o = 0;
  if (w > 0) {
    o = r.stroke_kind == gui::StrokeKind::Inside    ? -w / 2
        : r.stroke_kind == gui::StrokeKind::Outside ? w / 2
                                                    : 0.0f;
  }
  const float x0 = r.rect.min.x - o, y0 = r.rect.min.y - o;
  const float x1 = r.rect.max.x + o, y1 = r.rect.max.y + o;
  const float width = x1 - x0, height = y1 - y0;
  const float nw = r.corner_radius.nw;
  // Two corner forms are written: one radius for all four, taken from nw, or a round top with a
  // square bottom when nw is set and sw is 0. The other two radii are not read.
  if (r.corner_radius.nw == 0 || r.corner_radius.sw != 0) {
    // The radius moves with the outline, so the corners stay concentric: nw 6 with an inside
    // stroke of 2 gives 5. Half the shorter side is the most that fits.
    float half = std::min(width, height) / 2;
    // Limited from above first, so that an empty range (a rectangle turned inside out, or not
    // a number) ends at 0 instead of failing.
    float rx = nw + o;
    if (rx > half) rx = half;
    if (!(rx > 0)) rx = 0;
    out += "<rect";
    num_attr(out, "x", x0);
    num_attr(out, "y", y0);
    num_attr(out, "width", width);
    num_attr(out, "height", height);
    num_attr(out, "rx", rx);
  } else {
    // The path starts at the bottom left. At 100 by 40 with radius 8 it goes up 32, curves, runs
    // 84 across, curves, goes down 32, and Z closes it along the bottom. The limits keep the
    // curves from overlapping or reaching below the bottom edge.
    float rr = std::min({width / 2, nw, height});
    std::string d =
        concat("M", svg_num(x0), " ", svg_num(y1), "v", svg_num(rr - height), "q0 ", svg_num(-rr),
               " ", svg_num(rr), " ", svg_num(-rr), "h", svg_num(width - 2 * rr), "q", svg_num(rr),
               " 0 ", svg_num(rr), " ", svg_num(rr), "v", svg_num(height - rr), "Z");
    out += "<path";
    attr(out, "d", d);
  }
  out += svg_color_attr("fill", r.fill);
  out += svg_stroke_attrs(r.stroke);
  out += "/>\n";
}

void path_to_svg(std::string& out, const gui::PathShape& p) {
  if (p.points.empty()) return;
  std::string d;
  for (std::size_t i = 0; i < p.points.size(); ++i) {
    d += i == 0 ? "M" : "L";
    d += svg_num(p.points[i].x);
    d += ' ';
    d += svg_num(p.points[i].y);
  }
  // Z draws the edge back to the start; SVG fills an open path as if it were closed, but leaves
  // that edge without a stroke.
  if (p.closed) d += 'Z';
  out += "<path";
  attr(out, "d", d);
  out += svg_color_attr("fill", p.fill);
  // A colour computed per point has no one SVG colour: no outline.
  gui::Stroke stroke{p.stroke.width,
                     p.stroke.is_per_point() ? Color32::kTransparent : p.stroke.color};
  std::string stroke_attrs = svg_stroke_attrs(stroke);
  out += stroke_attrs;
  if (!stroke_attrs.empty()) attr(out, "stroke-linejoin", "round");
  out += "/>\n";
}

// The branch is chosen at compile time for each alternative, and a kind without a branch adds no
// text. List members go in order into the same string, at any depth.
void shape_into(std::string& out, const gui::Shape& shape) {
  std::visit(
      [&out](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, gui::ListShape>) {
          for (const auto& member : s.shapes) shape_into(out, member);
        } else if constexpr (std::is_same_v<T, gui::CircleShape>) {
          out += "<circle";
          num_attr(out, "cx", s.center.x);
          num_attr(out, "cy", s.center.y);
          num_attr(out, "r", s.radius);
          out += svg_color_attr("fill", s.fill);
          out += svg_stroke_attrs(s.stroke);
          out += "/>\n";
        } else if constexpr (std::is_same_v<T, gui::LineSegmentShape>) {
          out += "<path";
          attr(out, "d",
               concat("M", svg_num(s.points[0].x), " ", svg_num(s.points[0].y), "L",
                      svg_num(s.points[1].x), " ", svg_num(s.points[1].y)));
          attr(out, "fill", "none");
          out += svg_stroke_attrs(s.stroke);
          out += "/>\n";
        } else if constexpr (std::is_same_v<T, gui::PathShape>) {
          path_to_svg(out, s);
        } else if constexpr (std::is_same_v<T, gui::RectShape>) {
          rect_to_svg(out, s);
        } else if constexpr (std::is_same_v<T, gui::TextShape>) {
          text_to_svg(out, s);
        }
      },
      shape.kind);
}

}  // namespace

std::string svg_num(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  // The largest float needs 39 digits, a sign, the point and two decimals, which fits the buffer.
  // The point stops the trimming of zeros: 100.00 ends as 100, not 1.
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string svg_color_attr(std::string_view name, Color32 color) {
  std::string out;
  // Returning here also keeps a zero alpha out of the division in unmultiply_channel.
  if (color.a == 0) {
    attr(out, name, "none");
    return out;
  }
  float a = static_cast<float>(color.a) / 255.0f;
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", unmultiply_channel(color.r, a),
                unmultiply_channel(color.g, a), unmultiply_channel(color.b, a));
  attr(out, name, hex);
  // An opaque colour needs no opacity, as SVG's default is 1. Alpha 128 is 0.502 and is written as
  // 0.5.
  if (color.a < 255) {
    num_attr(out, concat(name, "-opacity"), a);
  }
  return out;
}

std::string svg_stroke_attrs(const gui::Stroke& stroke) {
  if (!(stroke.width > 0) || stroke.color.a == 0) return {};
  std::string out = svg_color_attr("stroke", stroke.color);
  num_attr(out, "stroke-width", stroke.width);
  return out;
}

std::string glyph_run_text(std::span<const gui::Glyph> glyphs) {
  std::string s;
  for (const auto& g : glyphs) gui::append_utf8(s, g.chr);
  return s;
}

std::string shape_to_svg(const gui::Shape& shape) {
  std::string out;
  shape_into(out, shape);
  return out;
}

// The body is built first because the clip list is complete only after the last shape, yet the
// definitions stand ahead of the body in the document.
std::string shapes_to_svg(const std::vector<gui::ClippedShape>& shapes, float w, float h) {
  std::vector<gui::Rect> clips;
  std::string body;
  for (const auto& cs : shapes) {
    std::string t = shape_to_svg(cs.shape);
    if (t.empty()) continue;
    const gui::Rect& c = cs.clip_rect;
    if (c.min.x <= 0 && c.min.y <= 0 && c.max.x >= w && c.max.y >= h) {
      body += t;
      continue;
    }
    // Cut to the canvas before the search, so that clips differing only outside it share one
    // entry. On a 360 by 480 canvas, (-5, 10) to (400, 200) becomes (0, 10) to (360, 200).
    gui::Rect clamped{{std::max(c.min.x, 0.0f), std::max(c.min.y, 0.0f)},
                      {std::min(c.max.x, w), std::min(c.max.y, h)}};
    std::size_t i = 0;
    while (i < clips.size() && !(clips[i] == clamped)) ++i;
    // The position in the list is the id, so entries must keep their order until the definitions
    // are written.
    if (i == clips.size()) clips.push_back(clamped);
    body += concat("<g clip-path=\"url(#c", std::to_string(i), ")\">\n");
    body += t;
    body += "</g>\n";
  }
  std::string out = "<svg";
  attr(out, "xmlns", "http://www.w3.org/2000/svg");
  attr(out, "viewBox", concat("0 0 ", svg_num(w), " ", svg_num(h)));
  num_attr(out, "width", w);
  num_attr(out, "height", h);
  out += ">\n";
  if (!clips.empty()) {
    out += "<defs>\n";
    for (std::size_t i = 0; i < clips.size(); ++i) {
      const gui::Rect& c = clips[i];
      out += concat("<clipPath id=\"c", std::to_string(i), "\"><rect");
      num_attr(out, "x", c.min.x);
      num_attr(out, "y", c.min.y);
      num_attr(out, "width", c.max.x - c.min.x);
      num_attr(out, "height", c.max.y - c.min.y);
      out += "/></clipPath>\n";
    }
    out += "</defs>\n";
  }
  out += body;
  out += "</svg>\n";
  return out;
}

}  // namespace quill::svg
