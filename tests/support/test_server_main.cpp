// Runs one stand-in server on 127.0.0.1, for a real binary pointed at it with VANT_SERVER.
// Prints the base URL on one line of stdout, then one line per --account (its player id), then
// one line per --session (a fresh session token of that account), each in the order given; then
// serves until SIGTERM or SIGINT, or until stdin reaches its end. While it serves, a line
// "focus EMAIL:DEVICE:MINUTES" on stdin adds focus as --focus does (other lines are ignored).
//
//   quill_test_server [--https] [--no-stdin] [--account EMAIL:PASSWORD:NAME]...
//                     [--focus EMAIL:DEVICE:MINUTES]... [--session EMAIL]... [--log FILE]
//                     [--log-bodies] [--save-avatar FILE] [--ready-ticket-for EMAIL]
//                     [--avatar EMAIL:FILE]...
//
// --focus adds one focus round of MINUTES on today's local date, as if DEVICE had synced it.
// --log appends one line per request received, as it arrives: "METHOD PATH" (query included),
// followed by " " and the Authorization header's value when the request carried one.
// --log-bodies adds, under each logged request with a JSON body, a line of two spaces and that
// body.
// --save-avatar writes the body of each picture upload (PUT /v1/me/avatar) to FILE, replacing
// the previous one.
// --ready-ticket-for makes each browser sign-in ready with a session of EMAIL once it has been
// polled: the first poll answers "pending", the later ones "ready", as when the user finishes
// signing in in the browser a moment after the program started waiting.
// --avatar gives the account the file's bytes, whatever they are, as its picture (another client
// could upload anything).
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
#include <utility>
#include <vector>

#include "records/day_key.h"
#include "support/test_server.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: quill_test_server [--https] [--no-stdin] "
               "[--account EMAIL:PASSWORD:NAME]... [--focus EMAIL:DEVICE:MINUTES]... "
               "[--session EMAIL]... [--log FILE] [--log-bodies] [--save-avatar FILE] "
               "[--ready-ticket-for EMAIL] [--avatar EMAIL:FILE]...\n");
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

// "EMAIL:DEVICE:MINUTES".
bool parse_focus(const std::string& text, Focus& f) {
  std::string minutes;
  if (!split3(text, f.email, f.device, minutes) || minutes.empty()) return false;
  const char* end = minutes.data() + minutes.size();
  auto [stop, error] = std::from_chars(minutes.data(), end, f.minutes);
  return error == std::errc() && stop == end;
}

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Watch {
  std::FILE* log = nullptr;
  bool log_bodies = false;
  std::string avatar_path;
  std::string ready_email;
};

bool is_json(const quill::test::RecordedRequest& r) {
  const auto type = r.header("Content-Type");
  return type && type->starts_with("application/json");
}

bool read_whole_file(const std::string& path, std::string& bytes) {
  std::unique_ptr<std::FILE, FileClose> f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;)
    bytes.append(buffer, n);
  return std::ferror(f.get()) == 0;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::unique_ptr<std::FILE, FileClose> f(std::fopen(path.c_str(), "wb"));
  return f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

// Handles the requests that arrived since the last call: logs them, keeps the uploaded picture
// and lets a polled browser sign-in finish.
void watch_new_requests(quill::test::TestServer& server, const Watch& watch, std::size_t& seen,
                        std::string& readied_ticket) {
  const auto requests = server.requests();
  for (; seen < requests.size(); ++seen) {
    const auto& r = requests[seen];
    if (watch.log != nullptr) {
      std::string line = r.method + " " + r.path;
      if (auto auth = r.header("Authorization")) line += " " + *auth;
      std::fprintf(watch.log, "%s\n", line.c_str());
      // A JSON body a client sends holds no raw line breaks, so it stays on one line.
      if (watch.log_bodies && !r.body.empty() && is_json(r)) {
        std::fprintf(watch.log, "  %s\n", r.body.c_str());
      }
    }
    if (!watch.avatar_path.empty() && r.method == "PUT" && r.path == "/v1/me/avatar" &&
        !write_file(watch.avatar_path, r.body)) {
      std::fprintf(stderr, "quill_test_server: cannot write %s\n", watch.avatar_path.c_str());
    }
    if (!watch.ready_email.empty() && r.method == "POST" && r.path == "/v1/auth/oauth/poll") {
      // The poll just seen was answered "pending"; the next ones find the ticket ready.
      const std::string ticket = server.last_ticket();
      if (!ticket.empty() && ticket != readied_ticket) {
        server.make_ticket_ready(ticket, watch.ready_email);
        readied_ticket = ticket;
      }
    }
  }
  if (watch.log != nullptr) std::fflush(watch.log);
}

// Carries out the complete lines of `input` and keeps the unfinished rest in it.
void run_commands(quill::test::TestServer& server, std::string& input) {
  // A line longer than this is no command: it is dropped rather than kept growing.
  constexpr std::size_t kMaxLine = 4096;
  for (auto end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
    const std::string line = input.substr(0, end);
    input.erase(0, end + 1);
    const std::string_view command = "focus ";
    Focus f;
    if (!line.starts_with(command) || !parse_focus(line.substr(command.size()), f)) continue;
    try {
      server.add_focus(f.email, f.device, quill::local_today(), 1, f.minutes);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quill_test_server: %s\n", e.what());
    }
  }
  if (input.size() > kMaxLine) input.clear();
}

}  // namespace

int main(int argc, char** argv) {
  auto transport = quill::test::Transport::Http;
  bool watch_stdin = true;
  std::vector<Seed> seeds;
  std::vector<Focus> focus;
  std::vector<std::string> sessions;
  std::vector<std::pair<std::string, std::string>> avatars;  // email, file
  std::string log_path;
  Watch watch;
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
      if (!parse_focus(argv[++i], f)) return usage();
      focus.push_back(std::move(f));
    } else if (arg == "--session" && has_value) {
      sessions.emplace_back(argv[++i]);
    } else if (arg == "--log" && has_value) {
      log_path = argv[++i];
    } else if (arg == "--log-bodies") {
      watch.log_bodies = true;
    } else if (arg == "--save-avatar" && has_value) {
      watch.avatar_path = argv[++i];
    } else if (arg == "--avatar" && has_value) {
      const std::string text = argv[++i];
      const auto colon = text.find(':');
      if (colon == std::string::npos) return usage();
      avatars.emplace_back(text.substr(0, colon), text.substr(colon + 1));
    } else if (arg == "--ready-ticket-for" && has_value) {
      watch.ready_email = argv[++i];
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
    watch.log = log.get();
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
    for (const auto& [email, file] : avatars) {
      std::string bytes;
      if (!read_whole_file(file, bytes)) {
        std::fprintf(stderr, "quill_test_server: cannot read %s\n", file.c_str());
        return 1;
      }
      server.set_avatar(email, std::move(bytes));
    }
    std::printf("%s\n", server.base_url().c_str());
    for (const std::string& id : ids) std::printf("%s\n", id.c_str());
    for (const std::string& email : sessions) {
      std::printf("%s\n", server.issue_token(email).c_str());
    }
    std::fflush(stdout);

    // The requests are looked at from this loop: a short poll time-out lets them reach the log
    // (and the rest) while they are being served.
    std::string pending_input;
    std::size_t seen = 0;
    std::string readied_ticket;
    const bool watching = log || !watch.avatar_path.empty() || !watch.ready_email.empty();
    const int wait_ms = watching ? 10 : -1;
    for (;;) {
      pollfd fds[2] = {{signal_fd, POLLIN, 0}, {watch_stdin ? 0 : -1, POLLIN, 0}};
      const int ready = poll(fds, 2, wait_ms);
      if (watching) watch_new_requests(server, watch, seen, readied_ticket);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) break;
      if (fds[1].revents != 0) {
        char buf[4096];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
        if (n > 0) {
          pending_input.append(buf, static_cast<std::size_t>(n));
          run_commands(server, pending_input);
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quill_test_server: %s\n", e.what());
    return 1;
  }
  return 0;
}
