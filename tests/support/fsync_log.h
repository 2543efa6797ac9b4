#pragma once
// Which files and folders a test program has flushed to disk. Linking quill_fsync_log into a test
// program puts its own fsync in front of the C library's: it flushes as that one does, and notes
// what it flushed.
#include <filesystem>
#include <vector>

namespace quill::test {

// The files and folders of `tree` (itself included), and the folder that holds it, that no fsync
// has flushed since the program started or since forget_flushes(). Links need no flush of their
// own: they live in their folder's entries.
std::vector<std::filesystem::path> not_flushed(const std::filesystem::path& tree);

void forget_flushes();

}  // namespace quill::test
