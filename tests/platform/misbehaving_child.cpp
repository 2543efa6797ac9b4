// A child for the bounded-child tests that does one thing its parent must survive, named by its
// first argument. It confines itself as the picture reader does, except where the thing to show
// comes before that (the descriptors it was given).
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fork_server.h"
#include "platform/syscall_filter.h"

namespace {

void write_all(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) std::_Exit(3);
    done += static_cast<std::size_t>(n);
  }
}

std::string read_all() {
  std::string in;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return in;
    in.append(buffer, static_cast<std::size_t>(n));
  }
}

// Does what `mode` names; its exit status.
int act(const std::string& mode) {
  if (mode == "descriptors") {
    std::string open;
    for (int fd = 0; fd < 4096; ++fd) {
      if (::fcntl(fd, F_GETFD) != -1) open += std::to_string(fd) + " ";
    }
    write_all(open);
    return 0;
  }
  if (quill::platform::confine_to_computing().failed()) return 4;
  if (mode == "echo") {
    // Answers as it reads, so that a parent that first sends everything would block for good.
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return 0;
      write_all(std::string(buffer, static_cast<std::size_t>(n)));
    }
  }
  // Gone before reading a byte: the parent's sending must not kill the parent.
  if (mode == "leave") return 0;
  const std::string input = read_all();
  if (mode == "crash") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (mode == "spin") {
    for (;;) asm volatile("");
  } else if (mode == "flood") {
    const std::string block(1 << 16, 'x');
    for (;;) write_all(block);
  } else if (mode == "close-and-spin") {
    ::close(STDOUT_FILENO);
    for (;;) asm volatile("");
  } else if (mode == "short-square") {
    // A picture reader's header for a 64 x 64 square, and a few of its pixels.
    write_all(std::string("QPS1\x40\0\0\0", 8) + std::string(100, '\x7f'));
  } else if (mode == "open-file") {
    const int fd = ::open("/etc/hostname", O_RDONLY);
    write_all(fd >= 0 ? "opened" : "refused");
  } else if (mode == "socket") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    write_all(fd >= 0 ? "made" : "refused");
  } else if (mode == "allocate") {
    // As much memory as the input says, in MiB, every page touched.
    const std::size_t bytes = std::strtoull(input.c_str(), nullptr, 10) << 20;
    char* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) {
      write_all("refused");
      return 0;
    }
    for (std::size_t i = 0; i < bytes; i += 4096) block[i] = 1;
    write_all("touched " + std::to_string(block[bytes / 2]));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::string(argv[1]) == quill::platform::kServeArgument) {
    if (quill::platform::prepare_computing_filter().failed()) return 3;
    return quill::platform::serve_forked_children(
        [](const std::vector<std::string>& args) { return args.empty() ? 2 : act(args[0]); });
  }
  return act(argv[1]);
}
