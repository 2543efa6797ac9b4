#include "platform/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quill::platform {
namespace {

// Far deeper than any bundle (the unpacking and the copy stop at 64); what lies below stays.
constexpr int kMaxDepth = 256;

// Lets the owner list the folder, enter it and change what is in it. Only this user's own folders
// are changed: one that another user put in the way (in the shared temporary folder) is theirs.
void open_up(int parent, const char* name, const struct stat& st) {
  if (st.st_uid != ::geteuid() || (st.st_mode & S_IRWXU) == S_IRWXU) return;
  ::fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, 0);
}

std::vector<std::string> names_in(int folder) {
  std::vector<std::string> names;
  const int fd = ::dup(folder);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

void empty_folder(int folder, int depth) {
  for (const std::string& name : names_in(folder)) {
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno != EISDIR) continue;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
      continue;
    }
    open_up(folder, name.c_str(), st);
    const int child =
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    if (depth < kMaxDepth) empty_folder(child, depth + 1);
    ::close(child);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

void remove_tree(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  open_up(AT_FDCWD, path.c_str(), st);
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  empty_folder(folder, 0);
  ::close(folder);
  ::rmdir(path.c_str());
}

}  // namespace quill::platform
