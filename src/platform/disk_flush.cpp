/*
 * Both functions end in fsync; the folder version opens a descriptor of its own, passes it to the
 * descriptor version and closes it whatever the outcome.
 */
#include "platform/disk_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quill::platform {

bool flush_to_disk(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool flush_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = flush_to_disk(fd);
  ::close(fd);
  return flushed;
}

}  // namespace quill::platform
