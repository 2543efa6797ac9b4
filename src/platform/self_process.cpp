#include "platform/self_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/os_error.h"

extern char** environ;

namespace quill::platform {
namespace {

// Reads exactly one int or reaches end of file; retries on interruption.
bool read_child_errno(int fd, int& error) {
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&error);
  while (got < sizeof error) {
    const ssize_t n = ::read(fd, bytes + got, sizeof error - got);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Only async-signal-safe calls from here on: the parent may have other threads.
[[noreturn]] void exec_in_grandchild(int report_fd, char* const argv[]) {
  // A clean signal state for the new program: nothing blocked, SIGPIPE and SIGCHLD at their
  // defaults (an ignored signal would stay ignored across exec).
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  sigaction(SIGCHLD, &dfl, nullptr);
  // Descriptors the program opened without close-on-exec must not leak into the new one; the
  // standard streams stay. Older kernels lack the flag: then nothing changes.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  execve(argv[0], argv, environ);
  const int error = errno;
  [[maybe_unused]] ssize_t ignored = ::write(report_fd, &error, sizeof error);
  _exit(127);
}

}  // namespace

std::variant<std::filesystem::path, std::string> executable_real_path() {
  char* resolved = ::realpath("/proc/self/exe", nullptr);
  if (resolved == nullptr) return os_error_text(errno);
  std::filesystem::path path(resolved);
  ::free(resolved);
  return path;
}

Status start_detached_process(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return Status::failure(os_error_text(EINVAL));
  // Everything the children need is made before forking: they may not allocate.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Status::failure(os_error_text(errno));

  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return Status::failure(os_error_text(error));
  }
  if (child == 0) {
    // The middle process: a new session, then a grandchild that init adopts once we exit, so
    // the program outlives us and nobody has to wait for it.
    ::close(report[0]);
    if (::setsid() < 0) {
      const int error = errno;
      [[maybe_unused]] ssize_t ignored = ::write(report[1], &error, sizeof error);
      _exit(127);
    }
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      const int error = errno;
      [[maybe_unused]] ssize_t ignored = ::write(report[1], &error, sizeof error);
      _exit(127);
    }
    if (grandchild == 0) exec_in_grandchild(report[1], args.data());
    _exit(0);
  }

  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  const bool failed = read_child_errno(report[0], error);
  ::close(report[0]);
  if (failed) return Status::failure(os_error_text(error));
  return {};
}

}  // namespace quill::platform
