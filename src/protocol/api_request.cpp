/*
 * Compares avatar uploads by the spelling of their file paths alone; the disk is never consulted.
 */
#include "protocol/api_request.h"

#include <string_view>
#include <vector>

namespace quill {
namespace {

// The parts are views into the split text, which must outlive them.
struct PathParts {
  bool rooted = false;
  std::vector<std::string_view> parts;
  bool operator==(const PathParts&) const = default;
};

PathParts split_path(std::string_view text) {
  PathParts out;
  // Kept apart because the empty part before a leading slash is dropped below; otherwise "/a"
  // would equal "a".
  out.rooted = !text.empty() && text.front() == '/';
  bool first = true;
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    const std::string_view part = text.substr(0, slash);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    if (part.empty()) continue;
    // A leading "." of a relative path is kept: "./a" and "a" name the file differently.
    if (part == "." && !(first && !out.rooted)) {
      first = false;
      continue;
    }
    first = false;
    out.parts.push_back(part);
  }
  return out;
}

}  // namespace

bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string& sa = a.native();
  const std::string& sb = b.native();
  // ".." stays an ordinary part, so "a/../b" and "b" differ.
  return sa == sb || split_path(sa) == split_path(sb);
}

namespace request {
bool operator==(const UploadAvatar& a, const UploadAvatar& b) {
  return same_file_path(a.file, b.file);
}
}  // namespace request

}  // namespace quill
