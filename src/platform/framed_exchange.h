#pragma once
// Framed jobs for a child that stays: each message is its length (4 bytes, little-endian) and
// then its bytes. The parent sends a job and takes the child's one answer back, interleaved with
// poll as the plain exchange does; the child reads jobs and answers them until its parent hangs
// up.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform {

inline constexpr std::size_t kFrameHeaderBytes = 4;

std::string frame_of(std::string_view payload);

enum class FrameEnd {
  Answered,  // one whole answer came back, after the whole job had gone
  Ended,     // the child went away before its answer was whole
  TimedOut,  // the deadline passed first
  Garbage,   // an answer longer than allowed, or one sent before the job had all gone
};

// In the parent. `data` is our end of the child's socket; `answer` receives the answer's bytes
// without its length.
FrameEnd exchange_frame(int data, std::string_view payload, std::size_t max_answer,
                        std::chrono::steady_clock::time_point deadline, std::string& answer);

// True when a child between jobs has written nothing and not gone away: one that has is not
// given another job.
bool quiet_between_jobs(int data);

// In the child: the next job, or nothing once the parent hung up, or sent a job longer than
// `most` or cut short.
std::optional<std::string> read_frame(int fd, std::size_t most);
bool write_frame(int fd, std::string_view payload);
// Writes all of `bytes` to `fd`, however the system splits it; false when it could not.
bool write_all(int fd, std::string_view bytes);

}  // namespace quill::platform
