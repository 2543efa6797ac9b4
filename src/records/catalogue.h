#pragma once
// The 26 built-in themes, the catalogue of built-ins plus the user's own, and legacy names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/theme.h"

namespace quill {

struct Config;

inline constexpr std::size_t kBuiltinThemeCount = 26;

struct ThemeSpec {
  std::string_view name;
  std::string_view colors[9];  // focus .. accent, six hex digits without "#"
};

Theme theme_from_spec(const ThemeSpec& spec, ThemeStyle style);
std::vector<Theme> builtin_themes();
Theme default_theme_for_style(ThemeStyle style);
std::vector<Theme> all_themes(const Config& config);
Theme active_theme(const Config& config);
std::optional<std::string> migrate_theme_name(std::string_view name);

}  // namespace quill
