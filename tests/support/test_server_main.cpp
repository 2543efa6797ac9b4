// Runs one stand-in server on 127.0.0.1, for a real binary pointed at it with VANT_SERVER.
// Prints the base URL on one line of stdout, then serves until SIGTERM or SIGINT, or until
// stdin reaches its end.
//
//   quill_test_server [--https] [--no-stdin] [--account EMAIL:PASSWORD:NAME]...
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/test_server.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: quill_test_server [--https] [--no-stdin] "
               "[--account EMAIL:PASSWORD:NAME]...\n");
  return 2;
}

struct Seed {
  std::string email, password, name;
};

}  // namespace

int main(int argc, char** argv) {
  auto transport = quill::test::Transport::Http;
  bool watch_stdin = true;
  std::vector<Seed> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--https") {
      transport = quill::test::Transport::Https;
    } else if (arg == "--no-stdin") {
      watch_stdin = false;
    } else if (arg == "--account" && i + 1 < argc) {
      // The name is everything after the second colon, colons included.
      const std::string seed = argv[++i];
      const auto a = seed.find(':');
      const auto b = a == std::string::npos ? a : seed.find(':', a + 1);
      if (b == std::string::npos) return usage();
      seeds.push_back({seed.substr(0, a), seed.substr(a + 1, b - a - 1), seed.substr(b + 1)});
    } else {
      return usage();
    }
  }

  // Blocked before the server starts its threads, which inherit the mask: only the signalfd
  // below sees these signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  const int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);

  try {
    quill::test::TestServer server(transport);
    for (const Seed& s : seeds) server.add_account(s.email, s.password, s.name);
    std::printf("%s\n", server.base_url().c_str());
    std::fflush(stdout);

    for (;;) {
      pollfd fds[2] = {{signal_fd, POLLIN, 0}, {watch_stdin ? 0 : -1, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) break;
      if (fds[1].revents != 0) {
        char buf[4096];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quill_test_server: %s\n", e.what());
    return 1;
  }
  return 0;
}
