#include "platform/syscall_filter.h"

#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

Status confine_to_computing() {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    return Status::failure("no parent-death signal: " + os_error_text(errno));
  }
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) return Status::failure("the system-call filter could not be made");
  int error = 0;
  for (const int call : kAllowed) {
    if (error == 0) error = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
  }
  // Signals and limits only for itself: another process of the same user is out of its reach.
  if (error == 0) {
    error = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                             first_argument_is(static_cast<scmp_datum_t>(::getpid())));
  }
  if (error == 0) {
    error = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, first_argument_is(0));
  }
  // Sets no-new-privileges first, so that no privilege is needed to load it.
  if (error == 0) error = seccomp_load(filter);
  seccomp_release(filter);
  if (error != 0) return Status::failure("the system-call filter: " + os_error_text(-error));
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
