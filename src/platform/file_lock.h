#pragma once
// An exclusive lock that several processes of the same user can share: flock on an open file or
// folder, given up when its holder closes it or ends, however it ends.
#include <filesystem>
#include <optional>
#include <string>

namespace quill::platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  friend struct FileLockAccess;
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct LockAttempt {
  FileLock lock;        // held when taken
  bool busy = false;    // another holder has it
  std::string problem;  // the system's words when the file could not be opened or locked
};

// Takes the lock of the file `path` (made when missing, mode 0644 before the umask; a link there
// is refused) without waiting.
LockAttempt try_lock_file(const std::filesystem::path& path);

// Takes the lock of the existing folder `path` (never through a link) without waiting.
LockAttempt try_lock_folder(const std::filesystem::path& path);

}  // namespace quill::platform
