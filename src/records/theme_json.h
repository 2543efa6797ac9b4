#pragma once
// The JSON forms of themes as config.json stores them in `custom_themes`.
#include <vector>

#include "records/json_pretty.h"
#include "records/record_reader.h"
#include "records/theme.h"

namespace quill {

records::Status read_theme_style(const json::Value& v, ThemeStyle& out);
records::Status read_color(const json::Value& v, Color& out);
records::Status deserialize_theme(const json::Value& v, Theme& out);
records::Status read_custom_themes(const json::Value& v, std::vector<Theme>& out);

void write_theme(json::PrettyWriter& w, const Theme& theme);
void serialize_custom_themes(json::PrettyWriter& w, const std::vector<Theme>& themes);

}  // namespace quill
