#include "platform/syscall_filter.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os_error.h"

namespace quill::platform {
namespace {

// Reading and writing the descriptors already open, memory, the clock, and what abort() and the
// C library's allocator need. The sanitizers' runtimes ask a little more of the system (yielding,
// their own alternate signal stack, their limits). The C library's qsort asks how much memory the
// machine has (sysinfo) before it sorts: libtiff sorts its table of tags when it opens a file.
constexpr int kAllowed[] = {
    SCMP_SYS(read),         SCMP_SYS(write),       SCMP_SYS(readv),        SCMP_SYS(writev),
    SCMP_SYS(close),        SCMP_SYS(lseek),       SCMP_SYS(fstat),        SCMP_SYS(newfstatat),
    SCMP_SYS(brk),          SCMP_SYS(mmap),        SCMP_SYS(munmap),       SCMP_SYS(mremap),
    SCMP_SYS(madvise),      SCMP_SYS(mprotect),    SCMP_SYS(futex),        SCMP_SYS(clock_gettime),
    SCMP_SYS(gettimeofday), SCMP_SYS(getrandom),   SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack), SCMP_SYS(getpid),       SCMP_SYS(gettid),
    SCMP_SYS(sched_yield),  SCMP_SYS(getrlimit),   SCMP_SYS(exit),         SCMP_SYS(exit_group),
    SCMP_SYS(sysinfo),
};

scmp_arg_cmp first_argument_is(scmp_datum_t value) {
  return scmp_arg_cmp{0, SCMP_CMP_EQ, value, 0};
}

}  // namespace

namespace {

// The filter as the kernel takes it. Made once in a process that forks confined children, it is
// theirs by the fork, and each only loads it.
std::vector<sock_filter>& compiled() {
  static std::vector<sock_filter> program;
  return program;
}

Status compile(std::vector<sock_filter>& program) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) return Status::failure("the system-call filter could not be made");
  int error = 0;
  for (const int call : kAllowed) {
    if (error == 0) error = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
  }
  // Limits only its own: other processes of the same user are out of its reach. (Nor may it
  // signal anyone: abort() then ends it by the filter, as it would have ended anyway.)
  if (error == 0) {
    error = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, first_argument_is(0));
  }
  int pipe_ends[2] = {-1, -1};
  if (error == 0 && ::pipe2(pipe_ends, O_CLOEXEC) != 0) error = -errno;
  if (error == 0) error = seccomp_export_bpf(filter, pipe_ends[1]);
  seccomp_release(filter);
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; error == 0 && (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = -errno;
    if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (pipe_ends[0] >= 0) ::close(pipe_ends[0]);
  if (error != 0) return Status::failure("the system-call filter: " + os_error_text(-error));
  if (bytes.empty() || bytes.size() % sizeof(sock_filter) != 0) {
    return Status::failure("the system-call filter came out malformed");
  }
  program.resize(bytes.size() / sizeof(sock_filter));
  std::memcpy(program.data(), bytes.data(), bytes.size());
  return {};
}

}  // namespace

Status prepare_computing_filter() {
  return compile(compiled());
}

Status confine_to_computing() {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    return Status::failure("no parent-death signal: " + os_error_text(errno));
  }
  if (compiled().empty()) {
    if (Status made = compile(compiled()); made.failed()) return made;
  }
  // No privilege is needed to load a filter once no new privileges can be gained.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return Status::failure("no-new-privileges: " + os_error_text(errno));
  }
  const sock_fprog program{static_cast<unsigned short>(compiled().size()), compiled().data()};
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    return Status::failure("the system-call filter: " + os_error_text(errno));
  }
  return {};
}

}  // namespace quill::platform

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUILL_ADDRESS_SANITIZER)
// A confined process cannot run the leak checker at its end: it starts a thread and reads /proc.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
#endif
