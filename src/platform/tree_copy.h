#pragma once
// Copying a bundle folder next to the running one.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/status.h"

namespace quill::platform {

// Copies the folder `from` to the new path `to`, recursively, keeping every file's mode and
// copying symbolic links as links (never following them). Every file and folder of the copy, and
// its entry in the folder that holds it, is flushed to disk before it returns. Done, or the
// failure's description; a failure may leave a partial copy at `to`.
Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quill::platform
