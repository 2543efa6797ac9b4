/*
 * Paints a person's avatar, either as a ready-made picture or as a coloured disc with initials.
 * The button version reserves the click area, shrinks the rectangle and hands the drawing to the
 * plain painter, then adds a ring on top. Without a texture, both the initials and the disc colour
 * are worked out afresh from the name on each call, so nothing is stored and one name gives the
 * same result under the same theme.
 */
#include "ui/avatar.h"

#include <cmath>
#include <cwctype>

#include "ui/colors.h"

namespace quill::ui {

namespace {

// Decodes UTF-8 that is known to be valid (it comes from our own strings).
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length. For "é", bytes C3 A9, it is 2, and the code point
    // becomes (0x03 << 6) | 0x29 = 0xE9.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // The second bound stops a sequence cut off by the end of the string from being read past it.
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Inverse of decode for one code point, needed because upper-casing works on code points: U+00C9
// is appended as C3 89.
void encode(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A fixed list, so word splitting does not depend on the locale. It includes the no-break space,
// which therefore separates words too.
bool is_space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Beyond ASCII the answer comes from the C library and follows the current locale.
bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0;
  return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

}  // namespace

std::optional<char32_t> first_alphanumeric(std::string_view word) {
  for (char32_t c : decode(word)) {
    if (is_alphanumeric(c)) return c;
  }
  return std::nullopt;
}

// Each pass of the outer loop consumes one word and takes at most one character from it. Words
// without a letter or digit do not count, so "ada - (mary) lovelace" gives "AM", and a name with
// nothing usable gives "?".
std::string avatar_initials(std::string_view name) {
  std::u32string chars = decode(name);
  std::string out;
  int found = 0;
  std::size_t i = 0;
  while (i < chars.size() && found < 2) {
    while (i < chars.size() && is_space(chars[i])) ++i;
    std::size_t start = i;
    while (i < chars.size() && !is_space(chars[i])) ++i;
    for (std::size_t k = start; k < i; ++k) {
      if (is_alphanumeric(chars[k])) {
        char32_t up = chars[k] < 0x80
                          ? static_cast<char32_t>(std::toupper(static_cast<int>(chars[k])))
                          : static_cast<char32_t>(std::towupper(static_cast<wint_t>(chars[k])));
        encode(out, up);
        ++found;
        break;
      }
    }
  }
  return out.empty() ? "?" : out;
}

// FNV-1a over the bytes, then a mixing step. Changing a constant would give existing names other
// colours.
unsigned avatar_color_index(std::string_view name) {
  std::uint32_t hash = 0x811c9dc5u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Only the two lowest bits are returned, so the shifts fold higher bits down into them.
  std::uint32_t t = (hash ^ (hash >> 16)) * 2146121005u;
  return (t ^ (t >> 15)) & 3u;
}

void paint_avatar(gui::Painter& painter, const gui::Rect& rect,
                  std::optional<gui::TextureId> texture, std::string_view name,
                  const Theme& theme) {
  float side = std::min(rect.width(), rect.height());
  float r = side / 2;
  gui::Pos2 c = rect.center();
  gui::Rect square = gui::Rect::from_center_size(c, {side, side});
  // Nothing is clipped here, so the texture must already carry its round shape.
  if (texture) {
    painter.image(*texture, square, gui::Rect{{0, 0}, {1, 1}}, gui::Color32::kWhite);
    return;
  }
  const Color discs[] = {theme.focus, theme.short_break, theme.long_break, theme.accent};
  // The index is 0 to 3, matching the four discs; their order is part of each name's colour.
  Color disc = discs[avatar_color_index(name)];
  painter.circle_filled(c, r, to_color32(disc));
  // Light initials on dark discs and dark ones on light discs.
  bool light_disc = 299 * disc.r + 587 * disc.g + 114 * disc.b > 0.55 * 255 * 1000;
  // The weights add up to 1000 and the threshold is 140250, so a grey of 140 gets light text and
  // one of 141 gets dark text.
  gui::Color32 text =
      light_disc ? gui::Color32::from_rgb(26, 26, 24) : gui::Color32::from_rgb(245, 243, 239);
  painter.text(c, gui::kCenterCenter, avatar_initials(name),
               gui::FontId::proportional(side * 0.42f), text);
}

gui::Response avatar_button(gui::Ui& ui, const gui::Rect& rect,
                            std::optional<gui::TextureId> texture, std::string_view name,
                            const Theme& theme) {
  // Only the left edge, cut to a whole number, tells avatars apart: 12.7 counts as 12.
  gui::Id id = gui::Id::make("avatar").with(static_cast<std::int64_t>(rect.min.x));
  gui::Response response = ui.interact(rect, id, gui::Sense::clicks());
  if (response.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
  // Leaves a margin of 4 on each side: a 40-wide square holds a 32-wide avatar.
  float side = std::min(rect.width(), rect.height()) - 8;
  gui::Rect square = gui::Rect::from_center_size(rect.center(), {side, side});
  gui::Painter painter = ui.painter();
  paint_avatar(painter, square, texture, name, theme);
  painter.circle_stroke(
      rect.center(), side / 2,
      gui::Stroke{1.3f, to_color32(response.hovered ? theme.text : theme.text_dim)});
  return response;
}

}  // namespace quill::ui
