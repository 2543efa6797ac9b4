#pragma once
// Putting what was written on disk, so that a power cut cannot undo it.
#include <filesystem>

namespace quill::platform {

// Flushes the descriptor's file (or folder) to disk; an interrupted flush is tried again.
// Returns whether it succeeded.
bool flush_to_disk(int fd);

// Flushes the folder's entries to disk: a file made, renamed or removed in it stays so.
// Returns whether it succeeded.
bool flush_folder(const std::filesystem::path& folder);

}  // namespace quill::platform
