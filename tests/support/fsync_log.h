#pragma once
// Which files and folders a test program has flushed to disk. Linking quill_fsync_log into a test
// program puts its own fsync in front of the C library's: it flushes as that one does, and notes
// what it flushed. Its own unlinkat and rmdir note each folder removed, so that a test can tell
// whether a flush came before a removal.
#include <filesystem>
#include <string>
#include <vector>

namespace quill::test {

// The files and folders of `tree` (itself included), and the folder that holds it, that no fsync
// has flushed since the program started or since forget_flushes(). Links need no flush of their
// own: they live in their folder's entries.
std::vector<std::filesystem::path> not_flushed(const std::filesystem::path& tree);

void forget_flushes();

// Since the program started or since forget_flushes(), in order: "flush <path>" for each file or
// folder flushed and "remove <path>" for each folder removed.
std::vector<std::string> flushes_and_removals();

}  // namespace quill::test
