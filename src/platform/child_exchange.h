#pragma once
// The exchange with a bounded child, however it was started: its input sent and its output taken
// in turns as the socket allows, until it ends, writes too much or runs out of time.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace quill::platform {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

enum class ExchangeEnd { Ended, TimedOut, TooMuchOutput };

// Starts `argv` with `child_end` as its standard input and output, no other descriptor, no
// environment, default signal handling. 0, or the error number.
int spawn_on_socket(const std::vector<std::string>& argv, int child_end, pid_t& pid);

// `data`: our end of the child's socket. `ended`: becomes readable (or hung up) once the child
// has ended. The output is appended to `output`.
ExchangeEnd exchange_with_child(int data, int ended, std::string_view input, std::size_t max_output,
                                std::chrono::steady_clock::time_point deadline,
                                std::string& output);

}  // namespace quill::platform
