#pragma once
// Removing a folder with everything in it, read-only folders included.
#include <filesystem>

namespace quill::platform {

// Removes `path` with everything in it. Each folder is first given its owner's read, write and
// search permission, so that a read-only folder inside (a zip may hold one) cannot stop the
// removal. Links are removed, never followed. Errors are ignored: what cannot be removed stays.
void remove_tree(const std::filesystem::path& path);

}  // namespace quill::platform
