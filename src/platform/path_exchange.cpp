#include "platform/path_exchange.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace quill::platform {

std::error_code exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
  return {errno, std::generic_category()};
}

bool exchange_unsupported(const std::error_code& error) {
  if (error.category() != std::generic_category()) return false;
  switch (error.value()) {
    case EINVAL:      // a file system without the exchange
    case ENOSYS:      // a kernel without renameat2 (or a filter that hides it)
    case EOPNOTSUPP:  // the same as ENOTSUP on Linux
    case EXDEV:       // the two paths on different file systems
      return true;
    default:
      return false;
  }
}

}  // namespace quill::platform
