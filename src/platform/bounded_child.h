#pragma once
// Running a helper program on untrusted input where it cannot hurt the caller: a short-lived
// child with hard limits. Its standard input and output are one end of a socket pair, and it
// inherits no other descriptor, no environment and no signal mask; the bytes go in, whatever it
// writes comes back, and a child that outlives its wall-clock limit or writes more than asked is
// killed. The caller's thread is the only one involved: sending and receiving are interleaved
// with poll, so a child that answers while it reads never blocks on a full socket.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform {

struct ChildLimits {
  // The address space the child may map (RLIMIT_AS), or 0 for the system's limit. The sanitizers'
  // shadow memory takes terabytes of address space, so their builds cannot hold this one.
  std::uint64_t address_space = 0;
  // No file may grow (RLIMIT_FSIZE 0), a second line behind the child's own filter. The thread
  // sanitizer's runtime writes a file of its own as it starts, so its builds turn this off.
  bool no_file_writes = true;
  // Processor time (RLIMIT_CPU): the kernel ends the child past it.
  int cpu_seconds = 2;
  // From the start to the end of the child's output: past it the child is killed.
  std::chrono::milliseconds wall{4000};
  // The most output taken; a child that writes more is killed.
  std::size_t max_output = 0;
};

struct ChildRun {
  enum class End {
    Exited,         // it ended by itself: exit_code
    Signalled,      // it was killed by a signal (a crash, its processor limit, the call filter)
    TimedOut,       // it ran past the wall-clock limit and was killed
    TooMuchOutput,  // it wrote more than max_output and was killed
    NotStarted,     // the system could not start it: problem
  };
  End end = End::NotStarted;
  int exit_code = -1;
  int signal = 0;
  std::string output;
  // The child's peak resident size, from the kernel's account of it.
  std::uint64_t peak_resident_bytes = 0;
  std::string problem;

  bool succeeded() const { return end == End::Exited && exit_code == 0; }
};

// Starts `argv` (argv[0] the program's full path), sends `input` and closes its input, and
// returns once the child has ended and been reaped, whatever happened.
ChildRun run_bounded_child(const std::vector<std::string>& argv, std::string_view input,
                           const ChildLimits& limits);

}  // namespace quill::platform
