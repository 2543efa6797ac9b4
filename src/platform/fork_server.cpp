/*
 * Runs jobs in children forked from an already started helper process, with both ends of the
 * protocol here. On the parent's side, start makes two socket pairs for a job, one for data and
 * one for the report, and sends the far ends with the request over the control socket. The loop in
 * serve_forked_children forks a child onto the data socket and keeps the report socket, where it
 * writes the exit status after reaping. run_once exchanges the data first and reads the report
 * afterwards. control_ and pid_ are shared between threads and guarded by mutex_.
 */
#include "platform/fork_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/child_exchange.h"
#include "platform/os_error.h"

namespace quill::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A job's request, followed in the same message by its arguments, each ended by a NUL.
struct Request {
  std::uint64_t address_space;
  std::uint32_t cpu_seconds;
  std::uint32_t no_file_writes;
};
// The server's account of a job's child, on the job's report socket.
struct Report {
  std::int32_t status;
  std::int32_t unused;
  // Taken from ru_maxrss, which Linux counts in KiB; run_once multiplies it by 1024.
  std::uint64_t peak_resident_kib;
};
// Both sides keep to this bound: start refuses a longer request, because the server's buffer of
// this size would cut it. Request takes 16 bytes, which leaves 4080 for the arguments and their
// NULs.
constexpr std::size_t kMostRequestBytes = 4096;

void set_own_limit(int resource, rlim_t value) {
  const struct rlimit limit { value, value };
  ::setrlimit(static_cast<__rlimit_resource>(resource), &limit);
}

// In the forked child: its socket as standard input and output, nothing else, the job's limits.
[[noreturn]] void become_job(const Request& request, int data, const sigset_t& mask,
                             const std::vector<std::string>& args,
                             const std::function<int(const std::vector<std::string>&)>& job) {
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (::dup2(data, STDIN_FILENO) < 0 || ::dup2(data, STDOUT_FILENO) < 0) ::_exit(126);
  ::closefrom(STDERR_FILENO);
  set_own_limit(RLIMIT_CORE, 0);
  // Zero is raised to one second here, while a zero address_space below means that no limit is
  // set.
  set_own_limit(RLIMIT_CPU, request.cpu_seconds < 1 ? 1 : request.cpu_seconds);
  if (request.no_file_writes) set_own_limit(RLIMIT_FSIZE, 0);
  if (request.address_space != 0) set_own_limit(RLIMIT_AS, request.address_space);
  ::_exit(job(args));
}

struct Job {
  pid_t pid;
  int report;  // -1 once the parent hung up
};

}  // namespace

int serve_forked_children(const std::function<int(const std::vector<std::string>&)>& job) {
  sigset_t children, before;
  sigemptyset(&children);
  sigaddset(&children, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &children, &before);
  // SIGCHLD is blocked above so that it stays pending and makes this descriptor readable, which
  // lets one poll wait for ended children and for the parent alike. The earlier mask is kept in
  // `before` and restored in each job's child.
  UniqueFd ended(::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK));
  if (ended.get() < 0) return 1;
  std::vector<Job> jobs;
  std::vector<pollfd> watch;
  for (;;) {
    // The order is fixed: the control socket at 0, the signal descriptor at 1 and job i at 2 + i.
    // Poll skips negative descriptors, so a job whose parent hung up keeps its place with a report
    // of -1 until it is reaped.
    watch.assign({{STDIN_FILENO, POLLIN, 0}, {ended.get(), POLLIN, 0}});
    for (const Job& j : jobs) watch.push_back({j.report, POLLIN, 0});
    if (::poll(watch.data(), watch.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    // A parent that hung up on a job wants it ended.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      // This pass has to come before the reaping, which erases from `jobs` and so shifts the
      // indexes away from those in `watch`. It also means that the pid has not been reaped yet and
      // cannot belong to another process.
      if (jobs[i].report >= 0 && watch[2 + i].revents != 0) {
        ::kill(jobs[i].pid, SIGKILL);
        ::close(jobs[i].report);
        jobs[i].report = -1;
      }
    }
    if (watch[1].revents != 0) {
      signalfd_siginfo info;
      // Pending SIGCHLDs merge into one, so the records read here do not tell how many children
      // ended. They are only drained, and wait4 below is repeated until no ended child is left.
      while (::read(ended.get(), &info, sizeof info) > 0) {
      }
      int status = 0;
      struct rusage usage {};
      for (pid_t pid; (pid = ::wait4(-1, &status, WNOHANG, &usage)) > 0;) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
          if (jobs[i].pid != pid) continue;
          if (jobs[i].report >= 0) {
            const Report report{status, 0, static_cast<std::uint64_t>(usage.ru_maxrss)};
            (void)!::send(jobs[i].report, &report, sizeof report, MSG_NOSIGNAL);
            ::close(jobs[i].report);
          }
          jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
    if (watch[0].revents == 0) continue;
    char message[kMostRequestBytes];
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    iovec part{message, sizeof message};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    // The control socket is SOCK_SEQPACKET, so one call takes exactly one request together with
    // its two descriptors.
    const ssize_t n = ::recvmsg(STDIN_FILENO, &header, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The parent has gone: so do its jobs.
      for (const Job& j : jobs) ::kill(j.pid, SIGKILL);
      return 0;
    }
    int fds[2] = {-1, -1};
    const cmsghdr* rights = CMSG_FIRSTHDR(&header);
    if (rights != nullptr && rights->cmsg_type == SCM_RIGHTS &&
        rights->cmsg_len == CMSG_LEN(2 * sizeof(int))) {
      std::memcpy(fds, CMSG_DATA(rights), sizeof fds);
    }
    UniqueFd data(fds[0]), report(fds[1]);
    if (data.get() < 0 || report.get() < 0 || static_cast<std::size_t>(n) < sizeof(Request)) {
      continue;  // the parent sees the report socket close without an account
    }
    Request request;
    std::memcpy(&request, message, sizeof request);
    std::vector<std::string> args;
    // After the fixed part, the bytes "a\0bc\0" give "a" (length 1, next start 2) and then "bc".
    // An empty argument is a lone NUL and is kept; a tail without a NUL is dropped.
    for (std::size_t at = sizeof request; at < static_cast<std::size_t>(n);) {
      const void* end = std::memchr(message + at, '\0', static_cast<std::size_t>(n) - at);
      if (end == nullptr) break;
      const std::size_t length =
          static_cast<std::size_t>(static_cast<const char*>(end) - message) - at;
      args.emplace_back(message + at, length);
      at += length + 1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) become_job(request, data.get(), before, args, job);
    // Only the report socket stays with the server. Its copy of the data socket closes at the end
    // of this turn, so the parent sees the data end when the child's own copies close. After a
    // failed fork both close, and the parent finds no account.
    if (pid > 0) jobs.push_back({pid, report.release()});
  }
}

ForkServer::~ForkServer() {
  std::lock_guard lock(mutex_);
  stop_locked();
}

pid_t ForkServer::server_pid() {
  std::lock_guard lock(mutex_);
  return pid_;
}

// The caller holds mutex_. Waiting after the kill reaps the server, and resetting both fields
// makes the next send_job_locked start a new one.
void ForkServer::stop_locked() {
  if (control_ >= 0) ::close(control_);
  control_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

bool ForkServer::send_job_locked(const std::string& request, int data, int report,
                                 std::string& problem) {
  // With a server that has gone, the first turn fails to send and clears control_, and the second
  // starts a new server and sends again. A server that cannot be started at all ends the loop at
  // once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (control_ < 0) {
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        problem = os_error_text(errno);
        return false;
      }
      // The parent's copy of the server's end closes with this block. If it stayed open, the
      // server's exit would not show as a hangup on control_, which server_gone relies on.
      UniqueFd theirs(pair[1]);
      control_ = pair[0];
      if (const int error = spawn_on_socket({program_, kServeArgument}, theirs.get(), pid_);
          error != 0) {
        problem = program_ + ": " + os_error_text(error);
        ::close(control_);
        control_ = -1;
        pid_ = -1;
        return false;
      }
    }
    iovec part{const_cast<char*>(request.data()), request.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int fds[2] = {data, report};
    std::memcpy(CMSG_DATA(rights), fds, sizeof fds);
    ssize_t sent;
    while ((sent = ::sendmsg(control_, &header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent == static_cast<ssize_t>(request.size())) return true;
    // The server has gone (killed, or it failed): start it again, once.
    problem = "the fork server: " + os_error_text(errno);
    // This comes after the problem text is built, since the calls inside may overwrite errno.
    stop_locked();
  }
  return false;
}

ChildRun ForkServer::run(const std::vector<std::string>& args, std::string_view input,
                         const ChildLimits& limits) {
  // One deadline covers both attempts, so a job that is run again gets only the time that is left.
  const Clock::time_point deadline = Clock::now() + limits.wall;
  ChildRun run = run_once(args, input, limits, deadline);
  // A server that went before it forked the job (killed between two jobs, say) took the job
  // with it: the job never ran, and runs again on a new server.
  if (run.end == ChildRun::End::NotStarted && run.output.empty() && server_gone()) {
    run = run_once(args, input, limits, deadline);
  }
  return run;
}

bool ForkServer::server_gone() {
  std::lock_guard lock(mutex_);
  if (control_ < 0) return true;
  // Its end of the control socket closes as it exits, with the job's report socket.
  pollfd hangup{control_, 0, 0};
  // With no events asked for, poll reports only hangups and errors, and the zero timeout keeps it
  // from waiting while the lock is held.
  if (::poll(&hangup, 1, 0) != 1 || (hangup.revents & POLLHUP) == 0) return false;
  stop_locked();
  return true;
}

std::optional<ForkServer::Started> ForkServer::start(const std::vector<std::string>& args,
                                                     const ChildLimits& limits,
                                                     std::string& problem) {
  std::string request(sizeof(Request), '\0');
  const Request fixed{limits.address_space, static_cast<std::uint32_t>(limits.cpu_seconds),
                      limits.no_file_writes ? 1u : 0u};
  std::memcpy(request.data(), &fixed, sizeof fixed);
  // The extra byte is the string's own terminating NUL, which the server splits on. An argument
  // must therefore hold no NUL itself, or it would arrive as two.
  for (const std::string& a : args) request.append(a.c_str(), a.size() + 1);
  if (request.size() > kMostRequestBytes) {
    problem = "the job's arguments are too long";
    return std::nullopt;
  }
  int data_pair[2], report_pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, data_pair) != 0) {
    problem = os_error_text(errno);
    return std::nullopt;
  }
  Started started{UniqueFd(data_pair[0]), UniqueFd()};
  UniqueFd their_data(data_pair[1]);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, report_pair) != 0) {
    problem = os_error_text(errno);
    return std::nullopt;
  }
  started.report.reset(report_pair[0]);
  UniqueFd their_report(report_pair[1]);
  // Only the hand-over to the server is done one at a time. The job's own exchange happens after
  // the lock is released, so jobs of several threads overlap.
  std::lock_guard lock(mutex_);
  if (!send_job_locked(request, their_data.get(), their_report.get(), problem)) {
    return std::nullopt;
  }
  return started;
}

ChildRun ForkServer::run_once(const std::vector<std::string>& args, std::string_view input,
                              const ChildLimits& limits,
                              std::chrono::steady_clock::time_point deadline) {
  ChildRun run;
  std::optional<Started> started = start(args, limits, run.problem);
  if (!started) return run;
  UniqueFd data = std::move(started->data), report = std::move(started->report);

  run.end = ChildRun::End::Exited;
  switch (exchange_with_child(data.get(), report.get(), input, limits.max_output, deadline,
                              run.output)) {
    case ExchangeEnd::TimedOut:
      run.end = ChildRun::End::TimedOut;
      break;
    case ExchangeEnd::TooMuchOutput:
      run.end = ChildRun::End::TooMuchOutput;
      break;
    case ExchangeEnd::Ended:
      break;
  }
  // The result says SIGKILL without waiting for an account; returning closes the report socket.
  if (run.end != ChildRun::End::Exited) {
    // Hanging up tells the server to kill it.
    run.signal = SIGKILL;
    return run;
  }
  Report account{};
  ssize_t n;
  while ((n = ::recv(report.get(), &account, sizeof account, MSG_WAITALL)) < 0 && errno == EINTR) {
  }
  // The server sends the account after reaping the child. A shorter read means that the socket
  // closed without one: the request was refused, the fork failed or the server ended first.
  if (n != static_cast<ssize_t>(sizeof account)) {
    run.end = ChildRun::End::NotStarted;
    run.problem = "the fork server gave no account of the job";
    return run;
  }
  run.peak_resident_bytes = account.peak_resident_kib * 1024;
  if (WIFEXITED(account.status)) {
    run.exit_code = WEXITSTATUS(account.status);
  } else if (WIFSIGNALED(account.status)) {
    run.end = ChildRun::End::Signalled;
    run.signal = WTERMSIG(account.status);
  }
  return run;
}

}  // namespace quill::platform
