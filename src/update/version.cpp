#include "update/version.h"

#include <algorithm>
#include <cstddef>

#include "records/text.h"

namespace quill {

std::optional<std::uint32_t> parse_version_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked at every digit, so a long run of digits cannot wrap around.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::vector<std::uint32_t>> parse_version(std::string_view text) {
  text = trim_white_space(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::uint32_t> numbers;
  for (;;) {
    const std::size_t dot = text.find('.');
    const auto number = parse_version_part(text.substr(0, dot));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

bool is_newer_version(std::string_view a, std::string_view b) {
  const auto left = parse_version(a);
  const auto right = parse_version(b);
  if (!left || !right) return false;
  // Element by element, and a longer list with an equal prefix is the later one.
  return std::lexicographical_compare(right->begin(), right->end(), left->begin(), left->end());
}

}  // namespace quill
