/*
 * Runs an HTTP or HTTPS server on a loopback port inside the test process and records what clients
 * send. An acceptor thread gives each connection a thread of its own, which wraps the socket in a
 * stream, lets httplib parse one request from it and ends up in the handler. The handler stores
 * the request, then replies from a queued script if one matches, and otherwise from the backend.
 * One mutex guards the records, scripts and backend, which test threads reach through the public
 * methods. A stop event that stays readable wakes the threads waiting on sockets, so that
 * destruction can join them.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "support/test_server_backend.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long one read or write may wait for a silent client before the connection is given up.
constexpr std::chrono::milliseconds kIoTimeout{10'000};
// How long a closing connection waits for the client to hang up.
constexpr std::chrono::milliseconds kLingerTimeout{2'000};
// Request bodies longer than this are refused (413) unread.
constexpr std::size_t kMaxBodyBytes = 64u << 20;
// Request heads longer than this are not recorded further.
constexpr std::size_t kMaxHeadBytes = 1 << 20;

// Folds ASCII letters only, whatever the locale, which is enough for header names. Texts of
// different length are unequal, because std::equal is given both ends.
bool same_text_folded(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view without_query(std::string_view path) {
  return path.substr(0, path.find('?'));
}

// A query counts only when the caller names one: "/a" matches a recorded "/a?x=1", while "/a?x=1"
// matches that exact text alone. The method is compared with its case.
bool matches(const RecordedRequest& r, std::string_view method, std::string_view path) {
  if (r.method != method) return false;
  return path.find('?') != std::string_view::npos ? r.path == path : without_query(r.path) == path;
}

// ---- Waiting on sockets ------------------------------------------------------------------

enum class Wait { Ready, TimedOut, Stopped };

// Waits until `fd` is ready for `events`, the server stops (`stop_fd` becomes readable) or the
// time-out passes.
Wait wait_for(int fd, short events, int stop_fd, std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so a poll interrupted by signals does not start the full time-out
  // again.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at zero because poll takes a negative time-out as "wait for ever"; with the time
    // used up it still looks once at both descriptors.
    int n = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (n < 0 && errno == EINTR) continue;
    // Stop is tested before readiness, so a client that keeps sending cannot hold a stopping
    // server.
    if (n < 0 || fds[1].revents != 0) return Wait::Stopped;
    if (fds[0].revents != 0) return Wait::Ready;  // an error or hang-up shows at the next call
    if (n == 0) return Wait::TimedOut;
  }
}

// ---- One connection ----------------------------------------------------------------------

// The stream httplib parses one request from and writes its reply to, over a non-blocking
// socket with or without TLS. It keeps the request's head as it came over the wire (httplib
// keeps headers sorted by name), and can be told to drop the connection without a reply.
class Connection final : public httplib::Stream {
 public:
  Connection(int fd, SSL* ssl, int stop_fd) : fd_(fd), ssl_(ssl), stop_fd_(stop_fd) {}

  // The socket does not block, so SSL_accept is called again after each wait until the handshake
  // is done. Each wait has its own time-out, and a false result means failure, silence or a stop.
  bool handshake() {
    for (;;) {
      int r = SSL_accept(ssl_);
      if (r == 1) return true;
      if (!wait_ssl(SSL_get_error(ssl_, r))) {
        ERR_clear_error();
        return false;
      }
    }
  }

  // Ends the connection: abruptly when it was dropped; otherwise politely, reading on until the
  // client hangs up (for a short while at most), since closing a socket with unread input
  // resets it, and the reset can destroy the reply before the client has read it.
  void finish() {
    ERR_clear_error();
    if (dropped_) return;
    // Called once: it sends the TLS goodbye and does not wait for the client's. The loop below
    // reads the raw socket, since the bytes are thrown away and need no decrypting.
    if (ssl_ != nullptr) SSL_shutdown(ssl_);
    ERR_clear_error();
    ::shutdown(fd_, SHUT_WR);
    const auto deadline = Clock::now() + kLingerTimeout;
    char sink[4096];
    while (Clock::now() < deadline) {
      ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
      if (n >= 0) continue;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (wait_for(fd_, POLLIN, stop_fd_, left) != Wait::Ready) break;
    }
  }

  // Only sets a flag: from then on write() refuses the reply, and finish() returns without a
  // goodbye, so the client sees the connection close unanswered. It needs no lock, as the handler
  // runs on the connection's own thread.
  void drop() { dropped_ = true; }
  const std::string& head() const { return head_; }

  bool is_readable() const override {
    // Bytes already taken off the socket, in our buffer or inside OpenSSL, do not make poll report
    // it readable. Without this test a request that has fully arrived could wait out the time-out.
    if (pos_ < len_ || (ssl_ != nullptr && SSL_pending(ssl_) > 0)) return true;
    return wait_for(fd_, POLLIN, stop_fd_, kIoTimeout) == Wait::Ready;
  }

  bool is_writable() const override {
    return !dropped_ && wait_for(fd_, POLLOUT, stop_fd_, kIoTimeout) == Wait::Ready;
  }

  // Hands out at most what the buffer holds, so a caller may get less than it asked for. The
  // socket is read again only when the buffer is empty.
  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == len_) {
      ssize_t n = fill();
      if (n <= 0) return n;
    }
    const std::size_t n = std::min(size, len_ - pos_);
    std::copy_n(buf_ + pos_, n, ptr);
    // Copies the bytes until the blank line that ends the head. The search covers all of head_, so
    // an end split over two reads ("\r\n" and then "\r\n") is found, and the resize cuts off any
    // body bytes that came in the same piece.
    if (!head_done_ && head_.size() < kMaxHeadBytes) {
      head_.append(buf_ + pos_, n);
      const auto end = head_.find("\r\n\r\n");
      if (end != std::string::npos) {
        head_.resize(end + 4);
        head_done_ = true;
      }
    }
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  // May write only part of the data and returns how much. When TLS has to wait, the loop repeats
  // the call with the same pointer and size, as OpenSSL requires of a retried SSL_write.
  ssize_t write(const char* ptr, size_t size) override {
    if (dropped_) return -1;
    for (;;) {
      if (ssl_ != nullptr) {
        int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
        if (n > 0) return n;
        if (!wait_ssl(SSL_get_error(ssl_, n))) return -1;
      } else {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE.
        // SSL_write has no such flag, so the TLS path relies on the signal being ignored in Impl's
        // constructor.
        ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (wait_for(fd_, POLLOUT, stop_fd_, kIoTimeout) != Wait::Ready) return -1;
      }
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // Refills the read buffer: bytes read, 0 at the end of the stream, -1 on failure.
  ssize_t fill() {
    pos_ = len_ = 0;
    for (;;) {
      if (ssl_ != nullptr) {
        int n = SSL_read(ssl_, buf_, sizeof buf_);
        if (n > 0) return static_cast<ssize_t>(len_ = static_cast<std::size_t>(n));
        int err = SSL_get_error(ssl_, n);
        // The client's TLS goodbye is a regular end of stream, like recv returning 0. A connection
        // cut without it falls through to wait_ssl and is reported as a failure.
        if (err == SSL_ERROR_ZERO_RETURN) return 0;
        if (!wait_ssl(err)) return -1;
      } else {
        ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
        if (n >= 0) return static_cast<ssize_t>(len_ = static_cast<std::size_t>(n));
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (wait_for(fd_, POLLIN, stop_fd_, kIoTimeout) != Wait::Ready) return -1;
      }
    }
  }

  // After a TLS call that could not finish: waits for what it needs; false when it failed.
  bool wait_ssl(int err) const {
    // The direction comes from OpenSSL and not from the caller, since a TLS read may need to write
    // first and the other way round. Other errors give no events and so count as final.
    short events = err == SSL_ERROR_WANT_READ ? POLLIN : err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    return events != 0 && wait_for(fd_, events, stop_fd_, kIoTimeout) == Wait::Ready;
  }

  template <class Query>
  void address(Query query, std::string& ip, int& port) const {
    // IPv4 is enough, because the listener is bound to 127.0.0.1. If the query fails, ip becomes
    // empty and port keeps the caller's value.
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    char text[INET_ADDRSTRLEN] = "";
    if (query(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
      port = ntohs(addr.sin_port);
    }
    ip = text;
  }

  int fd_;
  SSL* ssl_;
  int stop_fd_;
  char buf_[16 * 1024];
  // The unread bytes are buf_[pos_] up to buf_[len_]; equal values mean an empty buffer, which
  // makes read() call fill().
  std::size_t pos_ = 0, len_ = 0;
  std::string head_;
  bool head_done_ = false;
  bool dropped_ = false;
};

// The connection whose request this thread is answering (httplib calls the handler on the
// thread that called process_request).
thread_local Connection* t_connection = nullptr;

// Request line and headers, in the order they came.
RecordedRequest parse_head(std::string_view head) {
  RecordedRequest r;
  bool first = true;
  while (!head.empty()) {
    auto eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
    if (line.empty()) break;
    if (first) {
      first = false;
      auto sp1 = line.find(' ');
      auto sp2 = line.rfind(' ');
      // The path is what lies between the first and the last space, so "GET /a b HTTP/1.1" gives
      // "/a b". A line with fewer than two spaces leaves method and path empty, and the headers
      // are still read.
      if (sp1 == std::string_view::npos || sp2 <= sp1) continue;
      r.method = line.substr(0, sp1);
      r.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // The name keeps its spelling, and repeated headers stay separate entries, so a test can check
    // exactly what was sent.
    r.headers.emplace_back(line.substr(0, colon), value);
  }
  return r;
}

// httplib parses the request and writes the reply; the connections, threads and TLS are ours,
// so that a test sees the raw head and can drop a connection, and so that stopping wakes every
// wait at once.
template <class Base>
class Engine final : public Base {
 public:
  using Base::Base;
  // Serves one request and then ends the connection, so a client needs a new one for its next
  // request. Erasing the header changes only httplib's copy: the recorded request is parsed from
  // the raw head and still shows Accept-Encoding.
  void serve(httplib::Stream& stream) {
    bool closed = false;
    // Replies go out as they are, never compressed.
    this->process_request(stream, /*close_connection=*/true, closed,
                          [](httplib::Request& req) { req.headers.erase("Accept-Encoding"); });
  }
};

// ---- The certificate ---------------------------------------------------------------------

// A self-signed certificate for 127.0.0.1 and its key, valid from an hour ago for two days.
void write_certificate(const fs::path& cert_file, const fs::path& key_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a test key");
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the extensions
  // added below.
  X509_set_version(cert, 2);
  // The subject is the same on each run, so a random serial number tells the certificates apart.
  // The shift drops one bit and keeps the value from turning negative where long has 32 bits.
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device{}() >> 1));
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // Clients check an IP address against the alternative names, so the common name alone would not
  // do. CA:TRUE lets a client be given this same file as its trusted root.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the fields and extensions set above; a later
  // change would make it invalid.
  bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
  if (FILE* f = std::fopen(cert_file.c_str(), "w")) {
    // "ok" stands on the right so that the write and the fclose run even after an earlier failure.
    // The result of fclose matters too: buffered bytes may fail to reach the disk only then.
    ok = PEM_write_X509(f, cert) == 1 && ok;
    ok = std::fclose(f) == 0 && ok;
  } else {
    ok = false;
  }
  if (FILE* f = std::fopen(key_file.c_str(), "w")) {
    ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 && ok;
    ok = std::fclose(f) == 0 && ok;
  } else {
    ok = false;
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("cannot write the test certificate");
}

}  // namespace

// ---- RecordedRequest ---------------------------------------------------------------------

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_text_folded(key, name)) return value;
  }
  return std::nullopt;
}

// Host and Content-Length are left out; the other names come in the order and spelling they were
// sent, with repeats.
std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& [key, value] : headers) {
    if (!same_text_folded(key, "Host") && !same_text_folded(key, "Content-Length")) {
      names.push_back(key);
    }
  }
  return names;
}

// ---- The server --------------------------------------------------------------------------

struct TestServer::Impl {
  explicit Impl(Transport transport);
  ~Impl();

  void accept_loop();
  void serve_connection(int fd);
  void handle(const httplib::Request& req, httplib::Response& res);

  Transport transport;
  fs::path cert_dir;
  // Exactly one of the two engines exists, chosen by the transport; the code tells them apart by
  // which pointer is set. They parse and reply but never listen: the sockets belong to Impl.
  std::unique_ptr<Engine<httplib::Server>> plain;
  std::unique_ptr<Engine<httplib::SSLServer>> secure;
  int listen_fd = -1;
  // An eventfd written once, at stop, and never read. It therefore stays readable, and a single
  // write wakes the acceptor and all connection threads, including those that start to wait later.
  int stop_fd = -1;
  std::string base_url;
  std::thread acceptor;
  // Connection threads; only the acceptor touches the list until it has been joined.
  struct Worker {
    std::thread thread;
    // Set by the thread as its last step, so the acceptor can join finished threads without
    // waiting on a busy one. It is shared because the thread holds its own copy.
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Worker> workers;

  // Everything below is guarded by `mutex`; `changed` is signalled at each request and at stop.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::vector<RecordedRequest> requests;
  // A reply and how many more requests it serves. The map's key is the method and the path without
  // its query; the replies under one key are used in the order they were added.
  struct Script {
    ScriptedReply reply;
    int times;
  };
  std::map<std::pair<std::string, std::string>, std::deque<Script>> scripts;
  std::unique_ptr<Backend> backend;
};

TestServer::Impl::Impl(Transport t) : transport(t) {
  // A client that hangs up while TLS writes must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port was left at 0, so the kernel picks a free one and test programs can run side by side.
  // getsockname then reads the chosen port back for the base URL.
  if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd, 128) != 0 ||
      ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listen_fd >= 0) ::close(listen_fd);
    throw std::runtime_error("the test server cannot listen on 127.0.0.1");
  }
  stop_fd = ::eventfd(0, EFD_CLOEXEC);
  const int port = ntohs(addr.sin_port);

  if (transport == Transport::Https) {
    std::string dir = (fs::temp_directory_path() / "quill-test-server-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("no temporary folder");
    cert_dir = dir;
    write_certificate(cert_dir / "cert.pem", cert_dir / "key.pem");
    secure = std::make_unique<Engine<httplib::SSLServer>>((cert_dir / "cert.pem").c_str(),
                                                          (cert_dir / "key.pem").c_str());
    if (!secure->is_valid()) throw std::runtime_error("the test certificate does not load");
    base_url = "https://127.0.0.1:" + std::to_string(port);
  } else {
    plain = std::make_unique<Engine<httplib::Server>>();
    base_url = "http://127.0.0.1:" + std::to_string(port);
  }
  backend = std::make_unique<Backend>(base_url);

  httplib::Server& server = plain ? static_cast<httplib::Server&>(*plain) : *secure;
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server.set_payload_max_length(kMaxBodyBytes);
  // In this regex dialect "." does not match a line break, so [\s\S] is used to let a path with a
  // decoded line break reach the handler too.
  const std::string any = R"([\s\S]*)";
  server.Get(any, handler);
  server.Post(any, handler);
  server.Put(any, handler);
  server.Patch(any, handler);
  server.Delete(any, handler);
  server.Options(any, handler);
  // Started last, since from here on connections can arrive and use the engine, the backend and
  // the base URL.
  acceptor = std::thread([this] { accept_loop(); });
}

TestServer::Impl::~Impl() {
  {
    // The flag is set under the mutex so that a handler about to sleep on a scripted delay cannot
    // miss it between its check and its wait.
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  const std::uint64_t one = 1;
  if (::write(stop_fd, &one, sizeof one) < 0) std::perror("test server stop");
  // The acceptor goes first: it alone adds to and removes from the list, so the loop over the
  // workers must wait until it has ended. The descriptors are closed after both joins, as the
  // threads poll them to the end.
  acceptor.join();
  for (Worker& w : workers) w.thread.join();
  ::close(listen_fd);
  ::close(stop_fd);
  if (!cert_dir.empty()) {
    std::error_code ec;
    fs::remove_all(cert_dir, ec);
  }
}

void TestServer::Impl::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The client may have gone between poll and accept, or accept may fail in another way; the
    // loop then polls again.
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Joins the threads that have finished before adding a new one, so the list does not grow over
    // a long test. A thread that has set its flag is about to return, so the join is short.
    workers.remove_if([](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers.push_back({std::thread([this, fd, done] {
                         serve_connection(fd);
                         done->store(true);
                       }),
                       done});
  }
}

void TestServer::Impl::serve_connection(int fd) {
  SSL* ssl = nullptr;
  if (secure) {
    ssl = SSL_new(secure->ssl_context());
    // OpenSSL does not take over the descriptor here, so SSL_free below leaves it open and the
    // close after it is needed.
    SSL_set_fd(ssl, fd);
  }
  {
    Connection conn(fd, ssl, stop_fd);
    if (ssl == nullptr || conn.handshake()) {
      // Must be set before the engine runs, since handle() finds the raw head and drop() through
      // it. It points to a local and is cleared before that goes away.
      t_connection = &conn;
      if (plain) {
        plain->serve(conn);
      } else {
        secure->serve(conn);
      }
      t_connection = nullptr;
    }
    conn.finish();
  }
  if (ssl != nullptr) SSL_free(ssl);
  ::close(fd);
}

void TestServer::Impl::handle(const httplib::Request& req, httplib::Response& res) {
  Connection& conn = *t_connection;
  // Taken from the raw head and not from req, whose headers are sorted and lack Accept-Encoding.
  // Only the body comes from httplib.
  RecordedRequest rec = parse_head(conn.head());
  rec.body = req.body;

  std::optional<ScriptedReply> scripted;
  HttpReply own;
  {
    // Recording the request and taking its reply happen under one lock, so two requests at the
    // same time cannot both use a script's last turn. The waiters are told at once, before any
    // delay, so a test can act while the reply is held back.
    std::unique_lock lock(mutex);
    requests.push_back(rec);
    changed.notify_all();
    auto it = scripts.find({rec.method, std::string(without_query(rec.path))});
    if (it != scripts.end() && !it->second.empty()) {
      Script& front = it->second.front();
      scripted = front.reply;
      // A script added with times 2 drops to 1 at the first request and stays in front; the second
      // brings it to 0 and removes it, so the third gets the next script or the backend's answer.
      // The reply was copied first, as the removal destroys it.
      if (--front.times <= 0) it->second.pop_front();
    }
    // The mutex is released during the delay, so other requests and the test go on meanwhile. With
    // no delay the check still runs once, and a stopping server drops the request.
    if (scripted) {
      // Stopping the server cuts the wait short, and the request then gets no reply.
      if (changed.wait_for(lock, scripted->delay, [this] { return stopping; })) {
        conn.drop();
        res.status = 500;
        return;
      }
    } else {
      // The backend is called with the mutex held, so its state needs no lock of its own against
      // the test's calls. An exception becomes a 500 reply whose message the test can read.
      try {
        own = backend->answer(rec);
      } catch (const std::exception& e) {
        own = {500, std::string("{\"error\":\"") + e.what() + "\"}", "application/json"};
      }
    }
  }
  if (scripted) {
    if (scripted->drop_connection) {
      conn.drop();
      // The status never reaches the client: httplib still tries to send a reply, and write()
      // refuses it.
      res.status = 500;
      return;
    }
    own = {scripted->status, std::move(scripted->body), std::move(scripted->content_type)};
  }
  res.status = own.status;
  res.body = std::move(own.body);
  if (!own.content_type.empty()) res.set_header("Content-Type", own.content_type);
}

// ---- Public interface --------------------------------------------------------------------

TestServer::TestServer(Transport transport) : impl_(std::make_unique<Impl>(transport)) {}
// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
TestServer::~TestServer() = default;

std::string TestServer::base_url() const {
  return impl_->base_url;
}

// Empty for plain HTTP. The file is removed with the server, so a client must load it while the
// server lives.
std::string TestServer::certificate_file() const {
  return impl_->cert_dir.empty() ? std::string() : (impl_->cert_dir / "cert.pem").string();
}

// The path must come without a query, because the handler strips the query before it looks up a
// script; a key with "?" would never be found. A count of zero or less adds nothing.
void TestServer::script(std::string method, std::string path, ScriptedReply reply, int times) {
  if (times <= 0) return;
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[{std::move(method), std::move(path)}].push_back({std::move(reply), times});
}

// Returns a copy, since connection threads may add to the list as soon as the lock is released.
std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<RecordedRequest> TestServer::requests_to(std::string_view method,
                                                     std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->requests) {
    if (matches(r, method, path)) out.push_back(r);
  }
  return out;
}

// Counts the matching requests since the server started, not since this call: with two recorded
// before, a count of 3 waits for one more. The handler's notify makes it count again. False means
// the time-out passed first.
bool TestServer::wait_for_requests(std::string_view method, std::string_view path,
                                   std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(
               impl_->requests.begin(), impl_->requests.end(),
               [&](const RecordedRequest& r) { return matches(r, method, path); })) >= count;
  });
}

// Like the other calls passed to the backend below, it takes the mutex, so a request being
// answered is finished first and later ones see the change.
std::string TestServer::add_account(const std::string& email, const std::string& password,
                                    const std::string& display_name, bool show_on_leaderboard) {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->add_account(email, password, display_name, show_on_leaderboard);
}

std::string TestServer::issue_token(const std::string& email) {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->issue_token(email);
}

void TestServer::set_providers(bool email, bool google, bool facebook) {
  std::lock_guard lock(impl_->mutex);
  impl_->backend->set_providers(email, google, facebook);
}

void TestServer::set_oauth_expires_in(std::string json_number) {
  std::lock_guard lock(impl_->mutex);
  impl_->backend->set_oauth_expires_in(std::move(json_number));
}

std::string TestServer::last_ticket() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->last_ticket();
}

void TestServer::make_ticket_ready(const std::string& ticket, const std::string& email) {
  std::lock_guard lock(impl_->mutex);
  impl_->backend->make_ticket_ready(ticket, email);
}

void TestServer::fail_ticket(const std::string& ticket, std::optional<std::string> error) {
  std::lock_guard lock(impl_->mutex);
  impl_->backend->fail_ticket(ticket, std::move(error));
}

// Waits for an answer in progress, so the text is never read half updated. It does not wait for a
// request still on its way: call wait_for_requests first.
std::string TestServer::synced_history(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->synced_history(email);
}

std::string TestServer::synced_goals(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->synced_goals(email);
}

std::string TestServer::player_id(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->player_id(email);
}

std::string TestServer::account_json(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->account_json(email);
}

void TestServer::add_focus(const std::string& email, const std::string& device,
                           std::chrono::year_month_day day, std::uint32_t sessions,
                           std::uint32_t minutes) {
  std::lock_guard lock(impl_->mutex);
  impl_->backend->add_focus(email, device, day, sessions, minutes);
}

void TestServer::give_heart(const std::string& from_email, const std::string& to_email,
                            std::chrono::year_month_day day) {
  std::lock_guard lock(impl_->mutex);
  impl_->backend->give_heart(from_email, to_email, day);
}

std::uint32_t TestServer::hearts_received(const std::string& email,
                                          std::chrono::year_month_day day) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->hearts_received(email, day);
}

std::string TestServer::set_avatar(const std::string& email, std::string png) {
  std::lock_guard lock(impl_->mutex);
  return impl_->backend->set_avatar(email, std::move(png));
}

// The bytes are moved into the call under the lock, so a large picture is not copied on the way to
// the backend.
void TestServer::set_picture(const std::string& path, std::string bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->backend->set_picture(path, std::move(bytes));
}

void TestServer::set_bio(const std::string& email, const std::string& bio) {
  std::lock_guard lock(impl_->mutex);
  impl_->backend->set_bio(email, bio);
}

}  // namespace quill::test
