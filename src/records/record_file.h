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

// Writes the text to the "tmp" sibling, flushes it to disk and renames it over the file, then
// flushes the folder, so that neither a killed process nor a power cut leaves a torn or empty
// record. On any error the old file stays as it was; errors are otherwise ignored.
void save_record_file(std::string_view name, std::string_view text, bool owner_only = false);

// "config.json" -> "config.tmp" / "config.json.bak".
std::string temporary_sibling(std::string_view name);
std::string set_aside_sibling(std::string_view name);

}  // namespace quill
