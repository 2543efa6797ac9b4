#include "update/work_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "platform/os_error.h"
#include "platform/quoted_name.h"
#include "platform/tree_removal.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// The process id in a work folder's name: "quillbloom-update-<pid>" as older releases named it,
// or "quillbloom-update-<pid>-XXXXXX".
std::optional<pid_t> owner_process(const std::string& name) {
  if (!name.starts_with(kWorkFolderPrefix)) return std::nullopt;
  std::string_view rest = std::string_view(name).substr(kWorkFolderPrefix.size());
  const std::size_t hyphen = rest.find('-');
  const std::string_view digits = rest.substr(0, hyphen);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (hyphen != std::string_view::npos && rest.size() - hyphen - 1 != 6) return std::nullopt;
  return pid;
}

bool process_lives(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

std::variant<WorkFolder, std::string> make_work_folder(const fs::path& temp_folder) {
  const std::string failed =
      "Could not make a work folder in " + platform::quoted_name(temp_folder.string()) + ": ";
  std::error_code ec;
  fs::create_directories(temp_folder, ec);
  if (ec) return failed + ec.message();
  // mkdtemp makes it private (0700) under a name that nobody can take first. It is made under a
  // name the clean-up passes over and given its own only once locked, so that the clean-up of
  // another install never finds it unlocked.
  const std::string name = std::string(kWorkFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  std::string making = (temp_folder / ("." + name)).string();
  if (::mkdtemp(making.data()) == nullptr) return failed + platform::os_error_text(errno);
  platform::LockAttempt locked = platform::try_lock_folder(making);
  if (!locked.lock.held()) {
    static_cast<void>(platform::remove_tree(making));
    return failed + (locked.busy ? std::string("it is in use") : locked.problem);
  }
  const fs::path path =
      fs::path(making).parent_path() / fs::path(making).filename().string().substr(1);
  int renamed = ::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  // A file system that cannot refuse to replace: the name is checked first instead.
  struct stat st {};
  if (renamed != 0 && errno == EINVAL && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    renamed = ::rename(making.c_str(), path.c_str());
  }
  if (renamed != 0) {
    const int error = errno;
    static_cast<void>(platform::remove_tree(making));
    return failed + platform::os_error_text(error);
  }
  WorkFolder out{path, {}};
  out.lock = std::move(locked.lock);
  return out;
}

void remove_abandoned_work_folders(const fs::path& temp_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(temp_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const std::optional<pid_t> pid = owner_process(path.filename().string());
    // Every live install holds its folder's lock, so in this process an unlocked folder is one
    // whose install broke off; elsewhere the process must be gone too.
    if (!pid || (*pid != ::getpid() && process_lives(*pid))) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    // A live install in another process namespace has a process id that means nothing here,
    // but it holds its folder's lock; the lock is kept through the removal.
    const platform::LockAttempt locked = platform::try_lock_folder(path);
    if (!locked.lock.held()) continue;
    static_cast<void>(platform::remove_tree(path));
  }
}

}  // namespace quill
