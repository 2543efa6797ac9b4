/*
 * Reads a regular file whole through a single descriptor, so that the type check, the size check
 * and the bytes all concern the same file even if the path is replaced meanwhile.
 */
#include "platform/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/os_error.h"

namespace quill::platform::detail {

std::optional<std::string> read_bounded(const std::filesystem::path& path, std::size_t max_bytes,
                                        std::string& problem) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, before fstat can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = path.string() + ": " + os_error_text(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = path.string() + ": not a regular file";
  } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    problem = path.string() + ": larger than expected";
  } else {
    // One byte of room past the bound shows growth after fstat: with a bound of 32, a 33rd byte
    // means refusal.
    bytes.resize(max_bytes + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = path.string() + ": " + os_error_text(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (problem.empty() && got > max_bytes) problem = path.string() + ": larger than expected";
    bytes.resize(got);
  }
  ::close(fd);
  // The text decides the result, so callers must pass in an empty problem.
  if (!problem.empty()) return std::nullopt;
  return bytes;
}

}  // namespace quill::platform::detail
