#include "platform/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/quoted_name.h"

namespace quill::platform {
namespace {

// Far deeper than any bundle (the unpacking and the copy stop at 64); what lies below stays.
constexpr int kMaxDepth = 256;

// Which mounted file system an entry belongs to. The mount id tells a bind mount of a folder of
// the same file system apart, which the device alone cannot.
struct Mount {
  dev_t device = 0;
  std::optional<std::uint64_t> mount_id;
  bool operator==(const Mount& other) const {
    if (device != other.device) return false;
    return !mount_id || !other.mount_id || *mount_id == *other.mount_id;
  }
};

struct Found {
  mode_t mode = 0;
  uid_t owner = 0;
  Mount mount;
};

std::optional<Found> look_at(int folder, const char* name) {
  struct statx st {};
  const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
  if (::statx(folder, name, flags, STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID, &st) != 0) {
    return std::nullopt;
  }
  Found out;
  out.mode = st.stx_mode;
  out.owner = st.stx_uid;
  out.mount.device = ::makedev(st.stx_dev_major, st.stx_dev_minor);
  if ((st.stx_mask & STATX_MNT_ID) != 0) out.mount.mount_id = st.stx_mnt_id;
  return out;
}

class Removal {
 public:
  Status outcome() const { return problem_ ? Status::failure(*problem_) : Status(); }

  void note(const std::string& path, int error) {
    if (!problem_) problem_ = quoted_name(path) + ": " + os_error_text(error);
  }
  void note_mount(const std::string& path) {
    if (!problem_) problem_ = quoted_name(path) + " is another file system mounted there";
  }

  // Lets the owner list the folder, enter it and change what is in it. Only this user's own
  // folders are changed: one that another user put in the way (in the shared temporary folder)
  // is theirs.
  static void open_up(int parent, const char* name, const Found& found) {
    if (found.owner != ::geteuid() || (found.mode & S_IRWXU) == S_IRWXU) return;
    ::fchmodat(parent, name, (found.mode & 07777) | S_IRWXU, 0);
  }

  void empty_folder(int folder, const std::string& path, const Mount& mount, int depth) {
    for (const std::string& name : names_in(folder, path)) {
      const std::string child_path = path + "/" + name;
      if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR) {
        note(child_path, errno);
        continue;
      }
      const std::optional<Found> found = look_at(folder, name.c_str());
      if (!found || !S_ISDIR(found->mode)) continue;
      if (!(found->mount == mount)) {
        note_mount(child_path);
        continue;
      }
      remove_folder(folder, name, child_path, *found, depth + 1);
    }
  }

  void remove_folder(int parent, const std::string& name, const std::string& path,
                     const Found& found, int depth) {
    open_up(parent, name.c_str(), found);
    const int child =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      note(path, errno);
      return;
    }
    if (depth <= kMaxDepth) {
      empty_folder(child, path, found.mount, depth);
    } else if (!problem_) {
      problem_ = quoted_name(path) + " is nested too deeply";
    }
    ::close(child);
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) note(path, errno);
  }

 private:
  std::vector<std::string> names_in(int folder, const std::string& path) {
    std::vector<std::string> names;
    const int fd = ::dup(folder);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
      note(path, errno);
      if (fd >= 0) ::close(fd);
      return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  std::optional<std::string> problem_;
};

}  // namespace

Status remove_tree(const std::filesystem::path& path) {
  Removal removal;
  const std::optional<Found> found = look_at(AT_FDCWD, path.c_str());
  if (!found) {
    if (errno != ENOENT) removal.note(path.string(), errno);
    return removal.outcome();
  }
  if (!S_ISDIR(found->mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) removal.note(path.string(), errno);
    return removal.outcome();
  }
  // The folder that holds the tree opened once, so that the tree's own mount is judged against
  // it and the tree is removed from that very folder.
  const std::filesystem::path parent_path =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int parent = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    removal.note(parent_path.string(), errno);
    return removal.outcome();
  }
  const std::optional<Found> holder = look_at(parent, "");
  const std::string name = path.filename().string();
  const std::optional<Found> tree = look_at(parent, name.c_str());
  if (!holder || !tree) {
    if (errno != ENOENT) removal.note(path.string(), errno);
  } else if (!S_ISDIR(tree->mode) || name.empty() || name == "." || name == "..") {
    removal.note(path.string(), EINVAL);
  } else if (!(tree->mount == holder->mount)) {
    removal.note_mount(path.string());
  } else {
    removal.remove_folder(parent, name, path.string(), *tree, 0);
  }
  ::close(parent);
  return removal.outcome();
}

}  // namespace quill::platform
