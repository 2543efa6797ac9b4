#pragma once
// Downloaded pictures read by reader children that each take a run of them, one after another:
// a board asks for dozens at once, and a fork for each would cost more than the decoding. A child
// keeps one set of limits for its whole life (memory, processor time); each picture has its own
// wall-clock limit, past which the child is killed. A child is given no more after `most_pictures`
// or once its processor time might not cover another picture's wall-clock limit, and is closed
// after `idle` without one; one that dies or answers garbage fails only the picture
// it was reading, and the next goes to a fresh child.
//
// The callers' pictures wait in order for `slots` worker threads, each with a child, that take
// the next picture as soon as they are done with one: the callers are woken with their answers
// while the workers go on, rather than each caller in turn having to be woken to start its own.
// Each picture also takes a turn of the decode queue, which bounds the children at work.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "pictures/decode_queue.h"
#include "pictures/picture_reader.h"
#include "platform/fork_server.h"

namespace quill::pictures {

struct RunPolicy {
  std::size_t slots = 2;
  std::size_t most_pictures = 64;
  std::chrono::milliseconds idle{3000};
};

class ReaderRuns {
 public:
  using Clock = std::chrono::steady_clock;

  ReaderRuns(ReaderCommand command, platform::ChildLimits limits, RunPolicy policy,
             DecodeQueue& queue);
  ReaderRuns(const ReaderRuns&) = delete;
  ReaderRuns& operator=(const ReaderRuns&) = delete;
  ~ReaderRuns();

  // Reads one downloaded picture asked for at `now`; its child is idle afterwards from `now` or
  // from when it finished, whichever is later.
  ReaderRun read(std::string_view bytes, Clock::time_point now);

  // Closes the children idle since `now - idle` or longer; when the next would be due, if any.
  // The workers call it on the real clock between pictures.
  std::optional<Clock::time_point> close_idle(Clock::time_point now);

  std::size_t idle_children() const;
  // How many children were started so far.
  std::size_t children_started() const;

  // The runs of one reader program for the program's downloaded pictures, never destroyed.
  static ReaderRuns& of(const ReaderCommand& command);

 private:
  struct Child {
    platform::ForkServer::Started io;
    std::size_t pictures = 0;
    Clock::duration busy{};
    Clock::time_point last_used;
  };
  struct Job {
    std::string_view bytes;
    Clock::time_point now;
    ReaderRun run;
    bool done = false;
    std::condition_variable finished;
  };
  std::optional<Child> take_child(std::string& problem);
  ReaderRun read_now(std::string_view bytes, Clock::time_point now);
  void work();

  const ReaderCommand command_;
  const platform::ChildLimits limits_;
  RunPolicy policy_;
  DecodeQueue& queue_;
  mutable std::mutex mutex_;
  std::condition_variable work_or_stop_;
  std::deque<Job*> jobs_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
  std::vector<Child> idle_;
  std::size_t started_ = 0;
};

}  // namespace quill::pictures
