/*
 * Carries messages that are each preceded by their length. read_frame and write_frame are the
 * blocking pair, built on read_exactly and write_all. exchange_frame works against a deadline: it
 * sends one job and collects its answer in a single poll loop, so a peer that writes before it has
 * read everything does not stall it. quiet_between_jobs checks that a socket has nothing pending
 * before it carries another job.
 */
#include "platform/framed_exchange.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quill::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The lowest byte comes first, as header_of writes it: 258 is the bytes 2 and 1, then zeros. The
// cast to unsigned char keeps bytes above 127 from being sign-extended into the higher ones.
std::uint32_t length_of(const char* header) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) {
    n |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])) << (8 * i);
  }
  return n;
}

// Reads exactly `size` bytes, blocking; false at the end of input or on an error.
bool read_exactly(int fd, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, into + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string header_of(std::size_t size) {
  std::string header(kFrameHeaderBytes, '\0');
  const auto n = static_cast<std::uint32_t>(size);
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) header[i] = static_cast<char>(n >> (8 * i));
  return header;
}

}  // namespace

std::string frame_of(std::string_view payload) {
  std::string frame = header_of(payload.size());
  frame.append(payload);
  return frame;
}

FrameEnd exchange_frame(int data, std::string_view payload, std::size_t max_answer,
                        std::chrono::steady_clock::time_point deadline, std::string& answer) {
  ::fcntl(data, F_SETFL, ::fcntl(data, F_GETFL) | O_NONBLOCK);
  const std::string header_out = header_of(payload.size());
  std::string_view parts[2] = {header_out, payload};
  const std::size_t job_size = header_out.size() + payload.size();
  std::size_t sent = 0;
  char header[kFrameHeaderBytes];
  std::size_t header_taken = 0;
  std::optional<std::size_t> answer_size;
  std::size_t taken = 0;
  answer.clear();
  for (;;) {
    const bool sending = sent < job_size;
    // Rounded up, so that a remainder of 0.4 ms still polls for 1 ms instead of counting as no
    // time left.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return FrameEnd::TimedOut;
    pollfd watch{data, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return FrameEnd::TimedOut;
    if (sending && (watch.revents & (POLLOUT | POLLERR | POLLHUP))) {
      // The length and the bytes in one call, without copying the bytes after the length.
      iovec pieces[2];
      int count = 0;
      // `skip` walks the bytes already sent across both parts. With `sent` one past the header's
      // size, the header is passed over and the only piece starts at the payload's second byte.
      std::size_t skip = sent;
      for (std::string_view part : parts) {
        if (skip >= part.size()) {
          skip -= part.size();
          continue;
        }
        pieces[count++] = {const_cast<char*>(part.data() + skip), part.size() - skip};
        skip = 0;
      }
      msghdr message{};
      message.msg_iov = pieces;
      message.msg_iovlen = static_cast<std::size_t>(count);
      const ssize_t n = ::sendmsg(data, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      // A child that has gone gets no more; what it wrote is still read below.
      if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) sent = job_size;
    }
    if ((watch.revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
    // Only as much as the answer can be, so that nothing of a later one is taken with it.
    for (;;) {
      char* into = header + header_taken;
      std::size_t want = kFrameHeaderBytes - header_taken;
      if (answer_size) {
        into = answer.data() + taken;
        want = *answer_size - taken;
      }
      // An empty answer wants no bytes. Calling recv for zero bytes would return 0 and be taken
      // for the end of the stream, so that case goes straight to the completeness check.
      if (want > 0) {
        const ssize_t n = ::recv(data, into, want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return FrameEnd::Ended;
        if (answer_size) {
          taken += static_cast<std::size_t>(n);
        } else {
          header_taken += static_cast<std::size_t>(n);
          if (header_taken < kFrameHeaderBytes) continue;
          answer_size = length_of(header);
          // The length is checked before the resize, so a senseless one cannot cause a huge
          // allocation.
          if (*answer_size > max_answer) return FrameEnd::Garbage;
          answer.resize(*answer_size);
        }
      }
      if (answer_size && taken == *answer_size) {
        // An answer that is complete before the whole job was sent cannot belong to that job.
        return sent == job_size ? FrameEnd::Answered : FrameEnd::Garbage;
      }
    }
  }
}

// Waiting bytes, a hangup and a failed poll all give false; true means an open socket with nothing
// to read.
bool quiet_between_jobs(int data) {
  pollfd watch{data, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&watch, 1, 0)) < 0 && errno == EINTR) {
  }
  return ready == 0;
}

// The end of input, a read error and a length above `most` all give nothing. After an oversized
// length the payload is left unread, so the stream is no longer at the start of a frame.
std::optional<std::string> read_frame(int fd, std::size_t most) {
  char header[kFrameHeaderBytes];
  if (!read_exactly(fd, header, sizeof header)) return std::nullopt;
  const std::uint32_t size = length_of(header);
  if (size > most) return std::nullopt;
  std::string payload(size, '\0');
  if (!read_exactly(fd, payload.data(), size)) return std::nullopt;
  return payload;
}

bool write_frame(int fd, std::string_view payload) {
  return write_all(fd, frame_of(payload));
}

// A write may take only part of the bytes, so it goes on from where the last one stopped. On
// false, some of them may already have gone out.
bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace quill::platform
