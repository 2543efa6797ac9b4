/*
 * Defines fsync, unlinkat and rmdir in place of the C library's, each ending in a raw system call,
 * and notes successful flushes and folder removals. A flush goes into a set of paths, which
 * not_flushed compares with a tree, and into an ordered list of events that it shares with
 * removals. One mutex guards both, and forget_flushes empties them together.
 */
#include "support/fsync_log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace quill::test {
namespace {

namespace fs = std::filesystem;

std::mutex mutex;
// Callers hold `mutex`. Being built on first use, the set is ready even for an fsync made while
// another file's statics are initialised.
std::set<fs::path>& flushed() {
  static std::set<fs::path> paths;
  return paths;
}
std::vector<std::string>& events() {
  static std::vector<std::string> list;
  return list;
}

// What `name` relative to the descriptor `folder` names, taken before the call removes it.
fs::path path_at(int folder, const char* name) {
  std::error_code ec;
  if (name[0] == '/') return name;
  const fs::path base = folder == AT_FDCWD
                            ? fs::current_path(ec)
                            : fs::read_symlink("/proc/self/fd/" + std::to_string(folder), ec);
  // When the base could not be read it is empty, and the result is `name` alone.
  return base / name;
}

}  // namespace

std::vector<fs::path> not_flushed(const fs::path& tree) {
  std::vector<fs::path> wanted = {tree.parent_path(), tree};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(tree, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink()) wanted.push_back(it->path());
  }
  std::vector<fs::path> missing;
  const std::lock_guard<std::mutex> lock(mutex);
  for (const fs::path& path : wanted) {
    // The links under /proc/self/fd give absolute paths with symbolic links resolved, so the
    // wanted path is brought to that form before the lookup.
    if (!flushed().count(fs::weakly_canonical(path))) missing.push_back(path);
  }
  return missing;
}

void forget_flushes() {
  const std::lock_guard<std::mutex> lock(mutex);
  flushed().clear();
  events().clear();
}

std::vector<std::string> flushes_and_removals() {
  const std::lock_guard<std::mutex> lock(mutex);
  return events();
}

}  // namespace quill::test

// The system call itself, then what the descriptor names.
extern "C" int fsync(int fd) {
  // Calling fsync by name here would recurse into this function. A failed call is not noted, and
  // its -1 goes back to the caller.
  const long result = ::syscall(SYS_fsync, fd);
  if (result == 0) {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (!ec) {
      const std::lock_guard<std::mutex> lock(quill::test::mutex);
      // A second flush of the same path changes nothing in the set but adds another event, which
      // keeps the order against removals.
      quill::test::flushed().insert(path);
      quill::test::events().push_back("flush " + path.string());
    }
  }
  return static_cast<int>(result);
}

// The system call itself; a folder removed is noted.
extern "C" int unlinkat(int folder, const char* name, int flags) {
  const std::filesystem::path path = quill::test::path_at(folder, name);
  const long result = ::syscall(SYS_unlinkat, folder, name, flags);
  // Without AT_REMOVEDIR the call unlinks a file, which is not noted.
  if (result == 0 && (flags & AT_REMOVEDIR) != 0) {
    const std::lock_guard<std::mutex> lock(quill::test::mutex);
    quill::test::events().push_back("remove " + path.string());
  }
  return static_cast<int>(result);
}

extern "C" int rmdir(const char* name) {
  // Going through the unlinkat above notes the removal there; AT_FDCWD resolves a relative name
  // against the current folder, as rmdir does.
  return unlinkat(AT_FDCWD, name, AT_REMOVEDIR);
}
