/*
 * Copies a file, link or folder tree by recursion, one entry at a time. Each entry is classified
 * without following links, then recreated as a link, streamed as a file, or made as a folder whose
 * children are copied before its mode and flush. The first failure travels straight back up, with
 * nothing undone, so the caller has to deal with a partial copy. Last comes the flush of the
 * folder that holds the new tree.
 */
#include "platform/tree_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/disk_flush.h"
#include "platform/os_error.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

Status failure(const fs::path& path, int error) {
  return Status::failure(path.string() + ": " + os_error_text(error));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership, so the destructor will not close the descriptor a second time.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// An existing `to` is an error, as O_EXCL never reuses or truncates a file.
Status copy_file(const fs::path& from, const fs::path& to, mode_t mode) {
  Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return failure(from, errno);
  // Private until its bytes are complete; its own mode is set at the end.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return failure(to, errno);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(from, errno);
    }
    if (n == 0) break;
    // A write may take fewer bytes than asked: with n = 100 and w = 60, the next round writes the
    // 40 left from offset 60.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return failure(to, errno);
      }
      done += w;
    }
  }
  // Set through the descriptor, so the umask does not apply; the mask drops the file type bits
  // from st_mode.
  if (::fchmod(out.get(), mode & 07777) != 0) return failure(to, errno);
  if (!flush_to_disk(out.get())) return failure(to, errno);
  // Closed by hand because close can still report a write error, which the destructor would
  // swallow.
  if (::close(out.release()) != 0) return failure(to, errno);
  return {};
}

// The top is depth 0, so entries up to 64 levels below it are copied and one at level 65 fails.
Status copy_entry(const fs::path& from, const fs::path& to, int depth) {
  // Deeper than any real bundle: a loop or a hostile tree.
  if (depth > 64) return failure(from, ELOOP);
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return failure(from, errno);

  if (S_ISLNK(st.st_mode)) {
    // The spare byte reveals a cut-off target: for a size of 10 the buffer holds 11, and a result
    // of 11 means the link grew after lstat. A reported size of 0 gets 256 bytes.
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return failure(from, errno);
    if (static_cast<std::size_t>(n) >= target.size()) return failure(from, ENAMETOOLONG);
    const std::string text(target.data(), static_cast<std::size_t>(n));
    if (::symlink(text.c_str(), to.c_str()) != 0) return failure(to, errno);
    return {};
  }
  if (S_ISREG(st.st_mode)) return copy_file(from, to, st.st_mode);
  if (!S_ISDIR(st.st_mode)) return Status::failure(from.string() + ": not a file, folder or link");

  // Writable while it is filled; its own mode comes last, so a read-only folder copies too. Kept
  // open for that and for its flush, which its final mode might otherwise not allow.
  if (::mkdir(to.c_str(), 0700) != 0) return failure(to, errno);
  Fd folder(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) return failure(to, errno);
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    if (Status copied = copy_entry(from / name, to / name, depth + 1); copied.failed()) {
      return copied;
    }
  }
  // An error also ends the loop above, so without this check a half-read folder would pass as
  // complete.
  if (ec) return Status::failure(from.string() + ": " + ec.message());
  if (::fchmod(folder.get(), st.st_mode & 07777) != 0) return failure(to, errno);
  if (!flush_to_disk(folder.get())) return failure(to, errno);
  return {};
}

}  // namespace

Status copy_tree(const fs::path& from, const fs::path& to) {
  if (Status copied = copy_entry(from, to, 0); copied.failed()) return copied;
  // The copy's own entry in the folder that holds it.
  const fs::path parent = to.parent_path().empty() ? fs::path(".") : to.parent_path();
  if (!flush_folder(parent)) return failure(parent, errno);
  return {};
}

}  // namespace quill::platform
