/*
 * Keeps the built-in themes as constant tables and turns them into Theme values. A row holds only
 * a name and nine colours; its drawing style comes from the index range in kStyleBlocks, so the
 * two tables must change together. The rows are parsed once into a shared static vector, which
 * active_theme searches in place and builtin_themes copies for its callers. Custom themes come
 * from the Config and stand behind the built-in ones. Stored names from older versions go through
 * a separate table, and faulty table data ends the process through invariant_failed.
 */
#include "records/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "records/config.h"

namespace quill {

namespace {

// Used where the tables contradict the code, which no caller could repair. Being noreturn, it may
// stand at the end of a function that returns a value.
[[noreturn]] void invariant_failed(const char* what) {
  std::fprintf(stderr, "internal error: %s\n", what);
  std::abort();
}

// Both ends count: {8, 14} covers 14 - 8 + 1 = 7 rows. The blocks hold 8 + 7 + 6 + 5 = 26 rows,
// which must equal kBuiltinThemeCount, with no gap or overlap between them.
struct StyleBlock {
  std::size_t first, last;  // table indices, inclusive
  ThemeStyle style;
};

// The table's rows are grouped by drawing style in these blocks.
constexpr StyleBlock kStyleBlocks[] = {
    {0, 7, ThemeStyle::Standard},
    {8, 14, ThemeStyle::PencilArt},
    {15, 20, ThemeStyle::Sketch},
    {21, 25, ThemeStyle::Editorial},
};

// Colours: focus, short_break, long_break, background, surface, muted, text, text_dim, accent.
constexpr ThemeSpec kBuiltinThemeSpecs[kBuiltinThemeCount] = {
    {"Milk Foam",
     {"d20f39", "40a02b", "209fb5", "eff1f5", "e6e9ef", "bcc0cc", "4c4f69", "6c6f85", "8839ef"}},
    {"Old Parchment",
     {"9d0006", "79740e", "076678", "fbf1c7", "ebdbb2", "bdae93", "3c3836", "665c54", "b57614"}},
    {"Sunlit Sand",
     {"cb4b16", "859900", "2aa198", "fdf6e3", "eee8d5", "93a1a1", "586e75", "657b83", "268bd2"}},
    {"Clean Sheet",
     {"cf222e", "1a7f37", "8250df", "ffffff", "f6f8fa", "d0d7de", "24292f", "57606a", "0969da"}},
    {"Morning Fog",
     {"f52a65", "587539", "007197", "e1e2e7", "d0d5e3", "a8aecb", "3760bf", "6172b0", "3760bf"}},
    {"Ink Well",
     {"f85149", "3fb950", "58a6ff", "0d1117", "161b22", "30363d", "e6edf3", "8b949e", "58a6ff"}},
    {"Plum Twilight",
     {"eb6f92", "9ccfd8", "c4a7e7", "191724", "1f1d2e", "524f67", "e0def4", "908caa", "c4a7e7"}},
    {"Abyss Blue",
     {"ef5350", "addb67", "82aaff", "011627", "0d2231", "1d3b53", "d6deeb", "7fa3b3", "c792ea"}},
    {"Sunny Sketch",
     {"e5392b", "4f9d2d", "2a62e6", "f6c544", "efb92e", "b98a12", "100e14", "5a4508", "e5392b"}},
    {"Sky Sketch",
     {"c8594d", "4f9d2d", "f6c544", "8fd1ff", "7cc4f5", "3f8fc4", "100e14", "1f4d6e", "c8594d"}},
    {"Lilac Sketch",
     {"e5392b", "7cbf4b", "f6c544", "c3b6e6", "baaedc", "847b9c", "100e14", "494457", "e5392b"}},
    {"Blossom Sketch",
     {"e5392b", "4f9d2d", "f6c544", "f9c1ce", "edb8c5", "a7828d", "100e14", "5b4750", "e5392b"}},
    {"Kraft Sketch",
     {"e5392b", "4f9d2d", "f6c544", "c8a27a", "f6ecd6", "886e56", "100e14", "4b3d35", "e5392b"}},
    {"Plum Sketch",
     {"e5392b", "a8e063", "f6c544", "7a4c9e", "6b438b", "4c2f62", "fff7e8", "e2d1d8", "f6c544"}},
    {"Teal Sketch",
     {"e5392b", "a8e063", "f6c544", "177274", "146466", "0e4748", "fff7e8", "ccdace", "f6c544"}},
    {"Sketch Light",
     {"16a34a", "737373", "404040", "ffffff", "fafafa", "999999", "171717", "737373", "404040"}},
    {"Sketch Blue Dark",
     {"60a5fa", "a3a3a3", "d4d4d4", "171717", "0a0a0a", "7a7a7a", "f5f5f5", "a3a3a3", "d4d4d4"}},
    {"Sketch Gold",
     {"d8a83c", "a3a3a3", "d4d4d4", "171717", "0a0a0a", "7a7a7a", "f5f5f5", "a3a3a3", "d4d4d4"}},
    {"Sketch Red",
     {"dc2626", "737373", "404040", "ffffff", "fafafa", "999999", "171717", "737373", "404040"}},
    {"Sketch Violet Dark",
     {"a78bfa", "a3a3a3", "d4d4d4", "171717", "0a0a0a", "7a7a7a", "f5f5f5", "a3a3a3", "d4d4d4"}},
    {"Sketch Riso",
     {"ff48b0", "a3a3a3", "d4d4d4", "171717", "0a0a0a", "7a7a7a", "f5f5f5", "a3a3a3", "d4d4d4"}},
    {"Editorial",
     {"d97757", "0e7c8c", "f29f05", "f3f2ee", "ffffff", "b9b8b2", "141413", "5e5d59", "d97757"}},
    {"Editorial Warm",
     {"d97757", "0e7c8c", "f29f05", "e5cabb", "f3f2ee", "a8978c", "141413", "4d4c48", "d97757"}},
    {"Editorial White",
     {"d97757", "0e7c8c", "f29f05", "ffffff", "f3f2ee", "b9b8b2", "141413", "5e5d59", "d97757"}},
    {"Editorial Sage",
     {"d97757", "0e7c8c", "f29f05", "b8d0c6", "f3f2ee", "88a096", "141413", "45504b", "d97757"}},
    {"Editorial Lavender",
     {"d97757", "0e7c8c", "f29f05", "c9c8e0", "f3f2ee", "9897b4", "141413", "4a4960", "d97757"}},
};

// Names that earlier versions stored, several of them other parties' palette names.
constexpr std::pair<std::string_view, std::string_view> kLegacyThemeNames[] = {
    {"Catppuccin Latte", "Milk Foam"},
    {"Gruvbox Light", "Old Parchment"},
    {"Ros\xC3\xA9 Pine", "Plum Twilight"},
    {"Solarized Light", "Sunlit Sand"},
    {"GitHub Dark", "Ink Well"},
    {"GitHub Light", "Clean Sheet"},
    {"Night Owl", "Abyss Blue"},
    {"Graphite", "Clean Sheet"},
    {"Blush Dawn", "Milk Foam"},
    {"Ros\xC3\xA9 Pine Dawn", "Milk Foam"},
    {"Deep Lagoon", "Abyss Blue"},
    {"Solarized Dark", "Abyss Blue"},
    {"Ember Bark", "Ink Well"},
    {"Gruvbox", "Ink Well"},
    {"Retro Arcade", "Plum Twilight"},
    {"Synthwave", "Plum Twilight"},
    {"Sketch Dark", "Sketch Blue Dark"},
    {"Sketch Blue", "Sketch Light"},
    {"Tomato Sketch", "Sky Sketch"},
    {"Paper Sketch", "Kraft Sketch"},
    {"Garden Sketch", "Teal Sketch"},
};

// This must be spelled exactly like a row of the theme table, or active_theme could end the
// process for an unknown name. It is also the default of Config::theme.
constexpr std::string_view kFallbackThemeName = "Sky Sketch";

// Expects six hex digits. A colour that does not parse is treated as a mistake in the program's
// own data, so it aborts instead of returning an error.
Color builtin_color(std::string_view hex) {
  auto color = parse_hex_color(hex);
  if (!color) invariant_failed("built-in colour");
  return *color;
}

}  // namespace

Theme theme_from_spec(const ThemeSpec& spec, ThemeStyle style) {
  Theme theme;
  theme.name = std::string(spec.name);
  theme.style = style;
  // The pointers stand in the same order as the colours of a spec, and that order is the only link
  // between them. For "Milk Foam", i = 0 puts d20f39 into focus and i = 8 puts 8839ef into accent.
  Color* colors[9] = {&theme.focus,      &theme.short_break, &theme.long_break,
                      &theme.background, &theme.surface,     &theme.muted,
                      &theme.text,       &theme.text_dim,    &theme.accent};
  for (std::size_t i = 0; i < 9; ++i) *colors[i] = builtin_color(spec.colors[i]);
  return theme;
}

namespace {

// Parsed once: the window asks for the active theme every frame.
const std::vector<Theme>& parsed_builtin_themes() {
  // A static local is initialized on the first call, and the language guarantees that this happens
  // once even with several threads. Later calls return the same vector, so references and pointers
  // into it stay valid while the program runs.
  static const std::vector<Theme> themes = [] {
    std::vector<Theme> out;
    out.reserve(kBuiltinThemeCount);
    // Because the blocks are in ascending order without gaps, a theme's place in the result equals
    // its row in the table.
    for (const StyleBlock& block : kStyleBlocks) {
      for (std::size_t i = block.first; i <= block.last; ++i) {
        out.push_back(theme_from_spec(kBuiltinThemeSpecs[i], block.style));
      }
    }
    return out;
  }();
  return themes;
}

}  // namespace

// Returns a copy, so a caller may change or extend the list without touching the shared one.
std::vector<Theme> builtin_themes() {
  return parsed_builtin_themes();
}

// The default is the first row of the style's block: PencilArt starts at row 8 and gives "Sunny
// Sketch", not the fallback theme. A new style needs a block, or this call aborts.
Theme default_theme_for_style(ThemeStyle style) {
  for (const StyleBlock& block : kStyleBlocks) {
    if (block.style == style) return theme_from_spec(kBuiltinThemeSpecs[block.first], style);
  }
  invariant_failed("a built-in theme per style");
}

// Built-in themes take indices 0 to 25 and the first custom theme gets 26. Equal names are not
// merged, so both themes appear.
std::vector<Theme> all_themes(const Config& config) {
  std::vector<Theme> themes = builtin_themes();
  themes.insert(themes.end(), config.custom_themes.begin(), config.custom_themes.end());
  return themes;
}

Theme active_theme(const Config& config) {
  // Built-ins come first, so a custom theme named like a built-in one is never chosen.
  const std::vector<Theme>& builtins = parsed_builtin_themes();
  // The pointers lead into the static vector or into config, and both outlive the copy made by the
  // return statements below.
  auto named = [&](std::string_view name) -> const Theme* {
    for (const Theme& theme : builtins) {
      if (theme.name == name) return &theme;
    }
    for (const Theme& theme : config.custom_themes) {
      if (theme.name == name) return &theme;
    }
    return nullptr;
  };
  if (const Theme* theme = named(config.theme)) return *theme;
  // Reached when the configured name matches nothing, for instance after its custom theme was
  // removed.
  if (const Theme* theme = named(kFallbackThemeName)) return *theme;
  invariant_failed("the built-in fallback theme");
}

// Compares whole names: "Sketch Blue" becomes "Sketch Light", while "Sketch Blue Dark" is a
// current name and gives nullopt. No replacement is itself an old name, so one pass is enough.
std::optional<std::string> migrate_theme_name(std::string_view name) {
  for (const auto& [old_name, current] : kLegacyThemeNames) {
    if (old_name == name) return std::string(current);
  }
  return std::nullopt;
}

}  // namespace quill
