// Runs one stand-in server on 127.0.0.1, for a real binary pointed at it with VANT_SERVER.
// Prints the base URL on one line of stdout, then one line per --account (its player id), then
// one line per --session (a fresh session token of that account), each in the order given; then
// serves until SIGTERM or SIGINT, or until stdin reaches its end.
//
//   quill_test_server [--https] [--no-stdin] [--account EMAIL:PASSWORD:NAME]...
//                     [--focus EMAIL:DEVICE:MINUTES]... [--session EMAIL]... [--log FILE]
//
// --focus adds one focus round of MINUTES on today's local date, as if DEVICE had synced it.
// --log appends one line per request received, as it arrives: "METHOD PATH" (query included),
// followed by " " and the Authorization header's value when the request carried one.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "config/day_key.h"
#include "support/test_server.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: quill_test_server [--https] [--no-stdin] "
               "[--account EMAIL:PASSWORD:NAME]... [--focus EMAIL:DEVICE:MINUTES]... "
               "[--session EMAIL]... [--log FILE]\n");
  return 2;
}

struct Seed {
  std::string email, password, name;
};

struct Focus {
  std::string email, device;
  std::uint32_t minutes = 0;
};

// "A:B:REST" split at the first two colons; false when there are fewer than two.
bool split3(const std::string& text, std::string& a, std::string& b, std::string& rest) {
  const auto i = text.find(':');
  const auto j = i == std::string::npos ? i : text.find(':', i + 1);
  if (j == std::string::npos) return false;
  a = text.substr(0, i);
  b = text.substr(i + 1, j - i - 1);
  rest = text.substr(j + 1);
  return true;
}

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes the requests that arrived since the last call.
void log_new_requests(const quill::test::TestServer& server, std::FILE* log, std::size_t& logged) {
  if (log == nullptr) return;
  const auto requests = server.requests();
  for (; logged < requests.size(); ++logged) {
    const auto& r = requests[logged];
    std::string line = r.method + " " + r.path;
    if (auto auth = r.header("Authorization")) line += " " + *auth;
    std::fprintf(log, "%s\n", line.c_str());
  }
  std::fflush(log);
}

}  // namespace

int main(int argc, char** argv) {
  auto transport = quill::test::Transport::Http;
  bool watch_stdin = true;
  std::vector<Seed> seeds;
  std::vector<Focus> focus;
  std::vector<std::string> sessions;
  std::string log_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--https") {
      transport = quill::test::Transport::Https;
    } else if (arg == "--no-stdin") {
      watch_stdin = false;
    } else if (arg == "--account" && has_value) {
      // The name is everything after the second colon, colons included.
      Seed s;
      if (!split3(argv[++i], s.email, s.password, s.name)) return usage();
      seeds.push_back(std::move(s));
    } else if (arg == "--focus" && has_value) {
      Focus f;
      std::string minutes;
      if (!split3(argv[++i], f.email, f.device, minutes)) return usage();
      const char* end = minutes.data() + minutes.size();
      auto [stop, error] = std::from_chars(minutes.data(), end, f.minutes);
      if (error != std::errc() || stop != end || minutes.empty()) return usage();
      focus.push_back(std::move(f));
    } else if (arg == "--session" && has_value) {
      sessions.emplace_back(argv[++i]);
    } else if (arg == "--log" && has_value) {
      log_path = argv[++i];
    } else {
      return usage();
    }
  }

  std::unique_ptr<std::FILE, FileClose> log;
  if (!log_path.empty()) {
    log.reset(std::fopen(log_path.c_str(), "a"));
    if (!log) {
      std::fprintf(stderr, "quill_test_server: cannot open %s\n", log_path.c_str());
      return 1;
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
    std::vector<std::string> ids;
    for (const Seed& s : seeds) ids.push_back(server.add_account(s.email, s.password, s.name));
    const quill::Day today = quill::local_today();
    for (const Focus& f : focus) server.add_focus(f.email, f.device, today, 1, f.minutes);
    std::printf("%s\n", server.base_url().c_str());
    for (const std::string& id : ids) std::printf("%s\n", id.c_str());
    for (const std::string& email : sessions) {
      std::printf("%s\n", server.issue_token(email).c_str());
    }
    std::fflush(stdout);

    // The log is written from this loop: a short poll time-out lets requests reach it while
    // they are being served.
    std::size_t logged = 0;
    const int wait_ms = log ? 10 : -1;
    for (;;) {
      pollfd fds[2] = {{signal_fd, POLLIN, 0}, {watch_stdin ? 0 : -1, POLLIN, 0}};
      const int ready = poll(fds, 2, wait_ms);
      log_new_requests(server, log.get(), logged);
      if (ready < 0) {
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
