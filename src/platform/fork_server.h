#pragma once
// Bounded children that cost a fork rather than a program start: a helper program, started once
// in server mode, forks itself for each job. Starting a program costs tens of milliseconds, most
// of it the dynamic loader; a fork of a small process that has already loaded its libraries
// costs a fraction of one. Each forked child sets the job's limits on itself, keeps only its
// socket as standard input and output, and runs the job; the server reaps it and gives its
// parent the account (exit status, peak resident size), and kills it when the parent hangs up.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bounded_child.h"
#include "platform/child_exchange.h"

namespace quill::platform {

// The argument that starts a helper program as a fork server.
inline constexpr const char* kServeArgument = "--serve";

// In the helper program: serves its parent, which speaks on standard input, until it hangs up.
// `job` runs in each forked child with the job's arguments; what it returns is the child's exit
// status.
int serve_forked_children(const std::function<int(const std::vector<std::string>&)>& job);

// In the parent: the server of one helper program, started as `program --serve` on first use and
// again if it has gone. Any thread may run jobs, each on its own socket.
class ForkServer {
 public:
  explicit ForkServer(std::string program) : program_(std::move(program)) {}
  ForkServer(const ForkServer&) = delete;
  ForkServer& operator=(const ForkServer&) = delete;
  ~ForkServer();

  // As run_bounded_child, with `args` as the forked child's arguments.
  ChildRun run(const std::vector<std::string>& args, std::string_view input,
               const ChildLimits& limits);

  // A forked child that stays for its caller to talk to on `data` (framed jobs, say), within
  // `limits` for its whole life but their wall clock, which is the caller's to keep. Closing
  // `report` has the server kill it. Nothing, and `problem` says why, when it could not start.
  struct Started {
    UniqueFd data;
    UniqueFd report;
  };
  std::optional<Started> start(const std::vector<std::string>& args, const ChildLimits& limits,
                               std::string& problem);

  // The server's process, or -1 before it starts: for tests.
  pid_t server_pid();

 private:
  ChildRun run_once(const std::vector<std::string>& args, std::string_view input,
                    const ChildLimits& limits, std::chrono::steady_clock::time_point deadline);
  // True (and the server forgotten) when the server has ended.
  bool server_gone();
  bool send_job_locked(const std::string& request, int data, int report, std::string& problem);
  void stop_locked();

  std::mutex mutex_;
  const std::string program_;
  int control_ = -1;
  pid_t pid_ = -1;
};

}  // namespace quill::platform
