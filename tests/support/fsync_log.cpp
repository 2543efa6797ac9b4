#include "support/fsync_log.h"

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
std::set<fs::path>& flushed() {
  static std::set<fs::path> paths;
  return paths;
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
    if (!flushed().count(fs::weakly_canonical(path))) missing.push_back(path);
  }
  return missing;
}

void forget_flushes() {
  const std::lock_guard<std::mutex> lock(mutex);
  flushed().clear();
}

}  // namespace quill::test

// The system call itself, then what the descriptor names.
extern "C" int fsync(int fd) {
  const long result = ::syscall(SYS_fsync, fd);
  if (result == 0) {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (!ec) {
      const std::lock_guard<std::mutex> lock(quill::test::mutex);
      quill::test::flushed().insert(path);
    }
  }
  return static_cast<int>(result);
}
