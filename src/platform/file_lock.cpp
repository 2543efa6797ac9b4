/*
 * Takes exclusive flock locks without waiting and hands them out as move-only owners of the open
 * descriptor. Both entry points open the path and pass the result straight to lock_open_file,
 * which sorts it into held, busy or a problem text. The lock lasts as long as the descriptor, so
 * the destructor and move assignment give it up by closing.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.h"

namespace quill::platform {

struct FileLockAccess {
  static FileLock make(int fd) { return FileLock(fd); }
};

namespace {

LockAttempt lock_open_file(int fd) {
  LockAttempt out;
  // The failed open is reported from errno here, so no other call may come between that open and
  // this function.
  if (fd < 0) {
    out.problem = os_error_text(errno);
    return out;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno == EWOULDBLOCK) {
      out.busy = true;
    } else {
      out.problem = os_error_text(errno);
    }
    ::close(fd);
    return out;
  }
  out.lock = FileLockAccess::make(fd);
  return out;
}

}  // namespace

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockAttempt try_lock_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  // A lock needs only a read descriptor: a lock file left by another user still serves.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  return lock_open_file(fd);
}

LockAttempt try_lock_folder(const std::filesystem::path& path) {
  return lock_open_file(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace quill::platform
