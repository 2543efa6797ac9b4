#pragma once
// Version texts such as "0.6.0" or "v1.2".
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quill {

// Digits only after at most one leading "+", at most 4294967295.
std::optional<std::uint32_t> parse_version_part(std::string_view part);
// Trimmed, every leading "v" removed, split at each "."; none when any part fails.
std::optional<std::vector<std::uint32_t>> parse_version(std::string_view text);
// Whether `a` names a later version than `b`; false when either does not parse.
bool is_newer_version(std::string_view a, std::string_view b);

}  // namespace quill
