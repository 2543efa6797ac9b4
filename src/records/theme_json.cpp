/*
 * Reads themes from parsed JSON and writes them back. Reading goes from the list to each theme,
 * whose field table sends every member to a string, style or colour reader; the first error is
 * passed up as text. These readers fill a local value and assign `out` only on success, so a
 * failed read leaves the caller's data alone. Writing follows the same keys in the same order as
 * the table.
 */
#include "records/theme_json.h"

#include <array>
#include <string>

namespace quill {

using records::Field;
using records::Status;

namespace {

// The names are spelled out here, so a new style must be added to this text as well as to the
// style table.
Status unknown_style(std::string_view name) {
  return "unknown variant `" + std::string(name) +
         "`, expected one of `standard`, `pencil-art`, `sketch`, `editorial`";
}

void write_color(json::PrettyWriter& w, std::string_view key, Color c) {
  w.key(key);
  // Alpha is not part of the text, and reading it back gives 255.
  w.string(color_to_hex(c));
}

}  // namespace

Status read_theme_style(const json::Value& v, ThemeStyle& out) {
  if (v.kind == json::Value::Kind::String) {
    auto style = theme_style_from_name(v.text);
    if (!style) return unknown_style(v.text);
    out = *style;
    return std::nullopt;
  }
  // The enumeration's long form: a one-key object whose key names the style, holding null.
  if (v.kind == json::Value::Kind::Object && v.members.size() == 1) {
    // For example {"sketch": null} reads the same as "sketch"; any value other than null is a type
    // error.
    const auto& [name, value] = v.members.front();
    auto style = theme_style_from_name(name);
    if (!style) return unknown_style(name);
    if (!value.is_null()) return records::invalid_type(value, "unit variant");
    out = *style;
    return std::nullopt;
  }
  return records::invalid_type(v, "enum ThemeStyle");
}

Status read_color(const json::Value& v, Color& out) {
  std::string text;
  if (auto err = records::read_string(v, text)) return err;
  auto color = parse_hex_color(text);
  // The message quotes the text as it was stored, before trimming.
  if (!color) return "invalid colour: " + text;
  out = *color;
  return std::nullopt;
}

Status deserialize_theme(const json::Value& v, Theme& out) {
  Theme theme;
  auto color = [](Color& c) {
    // The closure holds the address of a member of the local `theme`, which must therefore stay in
    // place until read_record is done.
    return [p = &c](const json::Value& x) { return read_color(x, *p); };
  };
  // The order is part of the format: in the array form element 0 is the name, element 1 the style
  // and the colours follow. Only "style" may be missing from an object, which leaves it at
  // Standard.
  const std::array<Field, 11> fields = {{
      {"name", true, [&](const json::Value& x) { return records::read_string(x, theme.name); }},
      {"style", false, [&](const json::Value& x) { return read_theme_style(x, theme.style); }},
      {"focus", true, color(theme.focus)},
      {"short_break", true, color(theme.short_break)},
      {"long_break", true, color(theme.long_break)},
      {"background", true, color(theme.background)},
      {"surface", true, color(theme.surface)},
      {"muted", true, color(theme.muted)},
      {"text", true, color(theme.text)},
      {"text_dim", true, color(theme.text_dim)},
      {"accent", true, color(theme.accent)},
  }};
  // Colours follow the style, so the array form cannot leave any value out.
  if (auto err = records::read_record(v, "struct Theme", fields, records::ArrayForm::Complete)) {
    return err;
  }
  out = std::move(theme);
  return std::nullopt;
}

Status read_custom_themes(const json::Value& v, std::vector<Theme>& out) {
  if (v.kind != json::Value::Kind::Array) return records::invalid_type(v, "a sequence");
  std::vector<Theme> themes;
  themes.reserve(v.items.size());
  for (const json::Value& item : v.items) {
    Theme theme;
    // One bad theme fails the whole list, and the themes read before it are dropped.
    if (auto err = deserialize_theme(item, theme)) return err;
    themes.push_back(std::move(theme));
  }
  out = std::move(themes);
  return std::nullopt;
}

// Each key the table in deserialize_theme requires must be written here, or the saved theme could
// not be read again. The style is written even when it is the default.
void write_theme(json::PrettyWriter& w, const Theme& theme) {
  w.begin_object();
  w.key("name");
  w.string(theme.name);
  w.key("style");
  w.string(theme_style_name(theme.style));
  write_color(w, "focus", theme.focus);
  write_color(w, "short_break", theme.short_break);
  write_color(w, "long_break", theme.long_break);
  write_color(w, "background", theme.background);
  write_color(w, "surface", theme.surface);
  write_color(w, "muted", theme.muted);
  write_color(w, "text", theme.text);
  write_color(w, "text_dim", theme.text_dim);
  write_color(w, "accent", theme.accent);
  w.end_object();
}

// The list's order is kept, which matters because themes_equal compares place by place.
void serialize_custom_themes(json::PrettyWriter& w, const std::vector<Theme>& themes) {
  w.begin_array();
  for (const Theme& theme : themes) write_theme(w, theme);
  w.end_array();
}

}  // namespace quill
