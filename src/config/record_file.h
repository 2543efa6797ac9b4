#pragma once
// Loading and safely replacing the record files in the data folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

enum class LoadOutcome { Missing, Parsed, SetAside };

// Reads `name` in the data folder and hands its text to `parse`, which returns false on a
// parse error. An unreadable or unparsable file is renamed to its "json.bak" sibling.
LoadOutcome load_record_file(std::string_view name,
                             const std::function<bool(std::string_view)>& parse);

// Writes the text to the "tmp" sibling and renames it over the file. Errors are ignored.
void save_record_file(std::string_view name, std::string_view text, bool owner_only = false);

// "config.json" -> "config.tmp" / "config.json.bak".
std::string temporary_sibling(std::string_view name);
std::string set_aside_sibling(std::string_view name);

}  // namespace quill
