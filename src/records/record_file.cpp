#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/disk_flush.h"
#include "records/data_dir.h"
#include "records/text.h"

namespace quill {

namespace {

std::string stem(std::string_view name) {
  auto dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

enum class ReadStatus { Ok, Missing, Unreadable };

ReadStatus read_whole(const std::filesystem::path& path, std::string& out) {
  // Without O_NONBLOCK a named pipe in the file's place would hold start-up in open() until
  // some writer came along.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadStatus::Unreadable;  // a folder, pipe, socket or device in the file's place
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadStatus::Unreadable;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadStatus::Ok;
}

// Creates the file afresh: whatever stood at the path is removed first, and the new file is
// made without following a link, so a link planted there cannot send the text (or the mode)
// to a file elsewhere.
bool write_whole(const std::filesystem::path& path, std::string_view text, bool owner_only) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  owner_only ? 0600 : 0666);
  if (fd < 0) return false;
  // The creation mode passes through the umask; owner-only files get exactly 0600.
  if (owner_only) ::fchmod(fd, 0600);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // On disk before the rename: file systems that may commit the rename ahead of the data would
  // otherwise leave an empty file in the record's place after a power cut. A failed flush keeps
  // the old record rather than risk that.
  const bool flushed = platform::flush_to_disk(fd);
  return ::close(fd) == 0 && flushed;
}

}  // namespace

std::string temporary_sibling(std::string_view name) {
  return stem(name) + ".tmp";
}
std::string set_aside_sibling(std::string_view name) {
  return stem(name) + ".json.bak";
}

LoadOutcome load_record_file(std::string_view name,
                             const std::function<bool(std::string_view)>& parse) {
  const std::filesystem::path dir = data_dir();
  const std::filesystem::path path = dir / name;
  std::string text;
  ReadStatus status = read_whole(path, text);
  if (status == ReadStatus::Missing) return LoadOutcome::Missing;
  if (status == ReadStatus::Ok && is_valid_utf8(text) && parse(text)) {
    return LoadOutcome::Parsed;
  }
  std::rename(path.c_str(), (dir / set_aside_sibling(name)).c_str());
  return LoadOutcome::SetAside;
}

void save_record_file(std::string_view name, std::string_view text, bool owner_only) {
  const std::filesystem::path dir = data_dir();
  const std::filesystem::path tmp = dir / temporary_sibling(name);
  if (!write_whole(tmp, text, owner_only)) {
    ::unlink(tmp.c_str());
    return;
  }
  // The rename itself lives in the folder's entries.
  if (std::rename(tmp.c_str(), (dir / name).c_str()) == 0) platform::flush_folder(dir);
}

}  // namespace quill
