/*
 * Asks the user for a file by running zenity as a child process and reading the path it prints.
 * open_file_dialog checks for a display, builds the argument list and runs it with standard output
 * on a pipe. It accepts the reply only when the child exited with status 0, stayed within the size
 * bound and printed something besides line ends. The calling thread blocks until the child's
 * output has ended and the child is reaped.
 */
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace quill::platform {

namespace {

// A path longer than this is no answer of the dialog's.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// Runs the command with its standard output in a pipe; the exit status and what it printed.
std::optional<std::pair<int, std::string>> run_capturing(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe's own descriptors are close-on-exec; the duplicate on descriptor 1 is not, so it is
  // the copy the child keeps.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the loop below: while it stayed open, read
  // would never report the end of the output.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the bound the rest is read and dropped, so the child never blocks on a full pipe.
    if (out.size() <= kMaxReplyBytes) out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return std::pair{WEXITSTATUS(status), std::move(out)};
}

}  // namespace

// The name Images with png and jpg gives "--file-filter=Images | *.png *.jpg" as one argument. No
// shell parses it, so spaces in the title or filter need no quoting.
std::vector<std::string> file_dialog_command(const FileOpenDialog& dialog) {
  std::string filter = dialog.filter_name + " |";
  for (const std::string& ext : dialog.extensions) filter += " *." + ext;
  return {"zenity", "--file-selection", "--modal", "--title=" + dialog.title,
          "--file-filter=" + filter};
}

std::optional<std::filesystem::path> open_file_dialog(const FileOpenDialog& dialog) {
  if (!has_display()) return std::nullopt;
  auto result = run_capturing(file_dialog_command(dialog));
  if (!result || result->first != 0) return std::nullopt;
  std::string& out = result->second;
  // run_capturing stops appending once it is over the bound, so a size above it marks a reply that
  // may be cut short.
  if (out.size() > kMaxReplyBytes) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty()) return std::nullopt;
  return std::filesystem::path(out);
}

std::optional<std::filesystem::path> pick_profile_picture() {
  return open_file_dialog(
      {"Choose a profile picture", "Images", {"png", "jpg", "jpeg", "webp", "PNG", "JPG"}});
}

}  // namespace quill::platform
