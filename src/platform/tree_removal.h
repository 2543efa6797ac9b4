#pragma once
// Removing a folder with everything in it, read-only folders included.
#include <filesystem>

#include "platform/status.h"

namespace quill::platform {

// Removes `path` with everything in it. Each folder is first given its owner's read, write and
// search permission, so that a read-only folder inside (a zip may hold one) cannot stop the
// removal. Links are removed, never followed, and another file system mounted inside (a mount
// point, a bind mount too) is never entered: it and the folders that hold it stay. What cannot be
// removed stays while the rest goes. Done when nothing is left at `path` (or there was nothing),
// else the first thing that stayed and why.
Status remove_tree(const std::filesystem::path& path);

}  // namespace quill::platform
