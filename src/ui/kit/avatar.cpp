/*
 * Paints an avatar from a texture when one is given, and otherwise from the name alone: a hash of
 * its bytes picks one of four theme colours, and the first letter or digit of up to two words
 * becomes the text. No state is kept, so a name gets the same colour slot and initials on each
 * call. avatar_button wraps paint_avatar with click sensing, a hover cursor and an outline, and
 * hands the response to its caller.
 */
#include "ui/kit/avatar.h"

#include <glib.h>

#include <cmath>
#include <memory>

#include "records/text.h"
#include "ui/kit/colors.h"

namespace quill::ui {

namespace {

// GLib's Unicode tables: the C library's wide-character functions know only ASCII in the "C"
// locale the program runs in.
bool is_alphanumeric(char32_t c) {
  const auto u = static_cast<gunichar>(c);
  // Values that are not Unicode characters, such as surrogates, are turned away before the table
  // lookups.
  if (!g_unichar_validate(u)) return false;
  if (g_unichar_isalpha(u)) return true;
  switch (g_unichar_type(u)) {
    // Besides decimal digits this admits letter numbers such as "Ⅳ" and other numbers such as "½".
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// Full case mapping: "ß" becomes "SS".
void append_upper(std::string& out, char32_t c) {
  std::string one;
  append_utf8(one, c);
  // g_utf8_strup returns newly allocated memory, which g_free has to release.
  std::unique_ptr<gchar, decltype(&g_free)> upper(
      g_utf8_strup(one.data(), static_cast<gssize>(one.size())), &g_free);
  out += upper ? std::string(upper.get()) : one;
}

}  // namespace

std::optional<char32_t> first_alphanumeric(std::string_view word) {
  for (char32_t c : decode_utf8(word)) {
    if (is_alphanumeric(c)) return c;
  }
  return std::nullopt;
}

std::string avatar_initials(std::string_view name) {
  std::u32string chars = decode_utf8(name);
  std::string out;
  int found = 0;
  std::size_t i = 0;
  // Each pass consumes one word. A word without a letter or digit leaves found unchanged, so "-
  // anna b" still gives "AB".
  while (i < chars.size() && found < 2) {
    while (i < chars.size() && is_white_space(chars[i])) ++i;
    std::size_t start = i;
    while (i < chars.size() && !is_white_space(chars[i])) ++i;
    for (std::size_t k = start; k < i; ++k) {
      if (is_alphanumeric(chars[k])) {
        append_upper(out, chars[k]);
        // Counts words, not output characters: "ßa b" gives "SSB".
        ++found;
        break;
      }
    }
  }
  return out.empty() ? "?" : out;
}

unsigned avatar_color_index(std::string_view name) {
  // FNV-1a over the name's bytes. The cast to unsigned char keeps bytes above 0x7F from being
  // sign-extended into the upper bits of the hash.
  std::uint32_t hash = 0x811c9dc5u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Folds high bits into low ones, because the mask keeps just the lowest two as the index.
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
  if (texture) {
    painter.image(*texture, square, gui::Rect{{0, 0}, {1, 1}}, gui::Color32::kWhite);
    return;
  }
  const Color discs[] = {theme.focus, theme.short_break, theme.long_break, theme.accent};
  Color disc = discs[avatar_color_index(name)];
  painter.circle_filled(c, r, to_color32(disc));
  // Light initials on dark discs and dark ones on light discs.
  bool light_disc = 299 * disc.r + 587 * disc.g + 114 * disc.b > 0.55 * 255 * 1000;
  // The brightness weights add up to 1000, so the limit is 140250: a grey of 140 still gets light
  // text, a grey of 141 dark text.
  gui::Color32 text =
      light_disc ? gui::Color32::from_rgb(26, 26, 24) : gui::Color32::from_rgb(245, 243, 239);
  painter.text(c, gui::kCenterCenter, avatar_initials(name),
               gui::FontId::proportional(side * 0.42f), text);
}

gui::Response avatar_button(gui::Ui& ui, const gui::Rect& rect,
                            std::optional<gui::TextureId> texture, std::string_view name,
                            const Theme& theme) {
  gui::Id id = gui::Id::make("avatar").with(static_cast<std::int64_t>(rect.min.x));
  gui::Response response = ui.interact(rect, id, gui::Sense::clicks());
  if (response.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
  // Taking 8 off the shorter side leaves a margin of at least 4 all round, while the whole rect
  // stays clickable.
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
