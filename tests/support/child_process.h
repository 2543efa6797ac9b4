#pragma once
// Helper programs that a test starts and stops itself: a tray host, a private X display.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace quill::test {

// A child process. Its output goes nowhere, and it ends with the test process at the latest
// (a parent-death signal), so a failing test never leaves it behind to hold ctest's pipes.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Child& operator=(Child&&) = delete;
  ~Child() { stop(); }

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void stop();
  // Left to end with the test process.
  void release() { pid_ = -1; }

 private:
  pid_t pid_ = -1;
};

// Starts `args`; `keep_fd` (when not -1) stays open in the child.
Child spawn(std::vector<std::string> args, int keep_fd = -1);

bool on_path(const std::string& program);

// Xvfb on the first free display, which `display` then names (":N"); not running when it did
// not come up within ten seconds.
Child start_xvfb(std::string& display);

}  // namespace quill::test
