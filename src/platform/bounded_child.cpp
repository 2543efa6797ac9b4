/*
 * Runs one program to its end under fixed bounds and reports how it ended. The child is spawned
 * with one end of a socket pair as its input and output, is limited from outside, and only then
 * gets its input from a poll loop. That loop watches the socket and a pidfd together until the
 * child ends, the deadline passes or the output grows too large. Each return after a successful
 * spawn has reaped the child once, through stop or through the plain reap at the end.
 */
#include "platform/bounded_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_exchange.h"
#include "platform/os_error.h"

namespace quill::platform {
namespace {

using Clock = std::chrono::steady_clock;

using Fd = UniqueFd;

ChildRun not_started(std::string problem) {
  ChildRun run;
  run.problem = std::move(problem);
  return run;
}

// Soft and hard limit get the same value, so an unprivileged child cannot raise the soft one
// again.
bool set_limit(pid_t pid, int resource, rlim_t value) {
  const struct rlimit limit { value, value };
  return ::prlimit(pid, static_cast<__rlimit_resource>(resource), &limit, nullptr) == 0;
}

// The limits go on from outside, before the child has been sent a byte: whatever it runs, it
// cannot have read its input without them.
bool apply_limits(pid_t pid, const ChildLimits& limits) {
  // Values below 1 become one second. Without that, a negative number would turn into a huge limit
  // in the cast to the unsigned rlim_t.
  const rlim_t cpu = static_cast<rlim_t>(limits.cpu_seconds < 1 ? 1 : limits.cpu_seconds);
  // The chain stops at the first failing prlimit, so errno still belongs to that call when the
  // caller reports it.
  return set_limit(pid, RLIMIT_CPU, cpu) && set_limit(pid, RLIMIT_CORE, 0) &&
         (!limits.no_file_writes || set_limit(pid, RLIMIT_FSIZE, 0)) &&
         (limits.address_space == 0 || set_limit(pid, RLIMIT_AS, limits.address_space));
}

// Blocks until the child has ended, so call it only after a kill or once the pidfd has reported
// the end. ru_maxrss counts kilobytes on Linux: 2048 becomes 2,097,152 bytes.
void reap(pid_t pid, ChildRun& run) {
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.peak_resident_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  if (WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
    // A reason set by stop survives: after a timeout the signal is SIGKILL, but the end stays
    // TimedOut.
    if (run.end == ChildRun::End::Exited) run.end = ChildRun::End::Signalled;
  }
}

}  // namespace

ChildRun run_bounded_child(const std::vector<std::string>& argv, std::string_view input,
                           const ChildLimits& limits) {
  if (argv.empty()) return not_started("no program to start");
  // Taken before the spawn, so the time spent starting the child counts against the wall-clock
  // limit too.
  const Clock::time_point deadline = Clock::now() + limits.wall;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return not_started(os_error_text(errno));
  }
  Fd mine(pair[0]), theirs(pair[1]);
  pid_t pid = -1;
  if (const int error = spawn_on_socket(argv, theirs.get(), pid); error != 0) {
    return not_started(argv[0] + ": " + os_error_text(error));
  }
  // While this process held the child's end open as well, recv would never see the end of the
  // stream.
  theirs.reset();

  ChildRun run;
  run.end = ChildRun::End::Exited;
  // The reason is set before reap, which replaces only Exited. SIGKILL cannot be caught or
  // ignored, so the wait inside reap comes to an end.
  auto stop = [&](ChildRun::End why) {
    run.end = why;
    ::kill(pid, SIGKILL);
    reap(pid, run);
    return run;
  };
  if (!apply_limits(pid, limits)) {
    // Saved first, because the kill and the wait in stop may overwrite errno.
    const int error = errno;
    stop(ChildRun::End::NotStarted);
    run.problem = "the child's limits could not be set: " + os_error_text(error);
    return run;
  }
  // A descriptor that becomes readable when the child ends, so that a child that closed its
  // output and then hangs still meets the deadline.
  Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (ended.get() < 0) {
    const int error = errno;
    stop(ChildRun::End::NotStarted);
    run.problem = "the child cannot be watched: " + os_error_text(error);
    return run;
  }
  switch (exchange_with_child(mine.get(), ended.get(), input, limits.max_output, deadline,
                              run.output)) {
    case ExchangeEnd::TimedOut:
      return stop(ChildRun::End::TimedOut);
    case ExchangeEnd::TooMuchOutput:
      return stop(ChildRun::End::TooMuchOutput);
    case ExchangeEnd::Ended:
      break;
  }
  reap(pid, run);
  return run;
}

// Starts the child with one end of `pair` as its standard input and output and nothing else.
int spawn_on_socket(const std::vector<std::string>& argv, int child_end, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The actions run in the order they are added: both copies must exist before the closing action,
  // which also takes child_end and standard error.
  posix_spawn_file_actions_adddup2(&actions, child_end, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, child_end, STDOUT_FILENO);
  // Everything else is closed, whatever another thread opened without close-on-exec meanwhile.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO);
  // Blocked and ignored signals both survive an exec. The empty mask and the full default set keep
  // the caller's choices, such as an ignored SIGPIPE, from reaching the child.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char* no_environment[] = {nullptr};
  // posix_spawn returns the error number itself rather than setting errno, and it does not search
  // PATH.
  const int error =
      ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), no_environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

// Ended is returned only when the pidfd reports it, as the end of the stream alone does not prove
// that the child is gone.
ExchangeEnd exchange_with_child(int data, int ended, std::string_view input, std::size_t max_output,
                                std::chrono::steady_clock::time_point deadline,
                                std::string& output) {
  ::fcntl(data, F_SETFL, ::fcntl(data, F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  bool sending = true, receiving = true;
  if (input.empty()) {
    ::shutdown(data, SHUT_WR);
    sending = false;
  }
  char buffer[1 << 16];
  // Takes what the child has written so far; false once it wrote more than it may.
  auto receive = [&] {
    for (;;) {
      const ssize_t n = ::recv(data, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) receiving = false;
        return true;
      }
      // Checked before appending, so output never exceeds the bound: with 8 bytes taken and a
      // maximum of 10, a chunk of 2 fits and a chunk of 3 is refused whole.
      if (output.size() + static_cast<std::size_t>(n) > max_output) return false;
      output.append(buffer, static_cast<std::size_t>(n));
    }
  };
  for (;;) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of counting as a timeout already.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ExchangeEnd::TimedOut;
    // poll skips a negative descriptor. Once both directions are done, a hung-up socket would
    // otherwise wake the loop again and again until the child ends.
    struct pollfd watch[2] = {
        {receiving || sending ? data : -1,
         static_cast<short>((receiving ? POLLIN : 0) | (sending ? POLLOUT : 0)), 0},
        {ended, POLLIN, 0},
    };
    const int ready = ::poll(watch, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ExchangeEnd::TimedOut;
    if (sending && (watch[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // MSG_NOSIGNAL turns a write to a closed socket into an EPIPE error instead of a SIGPIPE
      // that could end this process.
      const ssize_t n =
          ::send(data, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      // A child that stopped reading gets no more; what it answers still counts.
      if (sent == input.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        ::shutdown(data, SHUT_WR);
        sending = false;
      }
    }
    if (receiving && (watch[0].revents & (POLLIN | POLLERR | POLLHUP))) {
      if (!receive()) return ExchangeEnd::TooMuchOutput;
    }
    if (watch[1].revents & (POLLIN | POLLHUP)) {
      // It has ended, and held the only other end: what it wrote is all in the socket now.
      if (receiving && !receive()) return ExchangeEnd::TooMuchOutput;
      return ExchangeEnd::Ended;
    }
  }
}

}  // namespace quill::platform
