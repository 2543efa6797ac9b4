// Inside scripts/desktop-env the tests have a network of their own with only loopback: nothing
// they start (the program's update check, say) reaches another machine, and the stand-in server
// on 127.0.0.1 still answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

class Socket {
 public:
  explicit Socket(int domain, int flags = 0)
      : fd_(::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | flags, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// How a connect that never waits ends: EINPROGRESS where a route leads the way, ENETUNREACH where
// none does; -1 when the system has no such address family.
int connect_at_once(int domain, const char* address) {
  Socket s(domain, SOCK_NONBLOCK);
  if (s.fd() < 0) return -1;
  sockaddr_storage to{};
  socklen_t length = 0;
  if (domain == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(443);
    inet_pton(AF_INET, address, &v4->sin_addr);
    length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(443);
    inet_pton(AF_INET6, address, &v6->sin6_addr);
    length = sizeof(sockaddr_in6);
  }
  return ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&to), length) == 0 ? 0 : errno;
}

TEST(PrivateNetwork, OutsideAddressesHaveNoRouteWhileLoopbackAnswers) {
  if (std::getenv("QUILL_LOOPBACK_ONLY") == nullptr) {
    GTEST_SKIP() << "no loopback-only network: run outside scripts/desktop-env, or on a system "
                    "that let it make none (it said so on standard error)";
  }
  // Addresses set aside for documentation, which no public host has: where the isolation is
  // broken, one attempt goes out and the socket closes before any answer. Without a route the
  // connect fails at once, before anything is sent.
  const int v4 = connect_at_once(AF_INET, "203.0.113.1");
  EXPECT_EQ(v4, ENETUNREACH) << std::strerror(v4);
  const int v6 = connect_at_once(AF_INET6, "2001:db8::1");
  if (v6 != -1) {  // -1: no IPv6 at all
    EXPECT_EQ(v6, ENETUNREACH) << std::strerror(v6);
  }

  Socket listener(AF_INET);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  ASSERT_EQ(::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener.fd(), 1), 0);
  ASSERT_EQ(::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&at), &length), 0);
  Socket client(AF_INET);
  ASSERT_EQ(::connect(client.fd(), reinterpret_cast<const sockaddr*>(&at), sizeof at), 0)
      << std::strerror(errno);
  const int accepted = ::accept(listener.fd(), nullptr, nullptr);
  EXPECT_GE(accepted, 0) << std::strerror(errno);
  if (accepted >= 0) ::close(accepted);
}

}  // namespace
}  // namespace quill::test
