#include "api/http_client.h"

#include <curl/curl.h>
#include <libssh2.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/program_info.h"
#include "records/json_value.h"
#include "records/text.h"

namespace quill {

namespace {

const std::string& user_agent() {
  static const std::string agent = "Quillbloom/" + std::string(kProgramVersion);
  return agent;
}

// curl_global_init is not thread-safe; every transfer passes through here first.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    // curl_global_init starts libssh2, and libssh2 starts OpenSSL for it (1.5 MB resident) unless
    // it was started before without its crypto: this client speaks only HTTP and HTTPS.
    libssh2_init(LIBSSH2_INIT_NO_CRYPTO);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// Debian's bundle of the trusted certificates. Without it the GnuTLS build of libcurl reads every
// file of /etc/ssl/certs for each connection: the bundle and each certificate again under two
// names, three copies of every one, some 4 MB more heap and three times the processor time.
constexpr const char* kCaBundle = "/etc/ssl/certs/ca-certificates.crt";

// Looked for once: the bundle is part of the system, not something that comes and goes.
bool has_ca_bundle() {
  static const bool present = ::access(kCaBundle, R_OK) == 0;
  return present;
}

// A sanitizer brings an allocator of its own in place of glibc's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILL_SANITIZER_ALLOCATOR
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILL_SANITIZER_ALLOCATOR
#endif
#endif

// A connection's certificates and handshake leave the request thread's heap fragmented, and
// glibc keeps freed pages that no live block sits on: they go back to the system at once. Not
// under a sanitizer: the call would reach glibc's unused heap, which is not even set up.
void release_freed_memory() {
#ifndef QUILL_SANITIZER_ALLOCATOR
  ::malloc_trim(0);
#endif
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

HeaderList make_headers(std::initializer_list<std::string> lines) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = grown;
  }
  return HeaderList(list);
}

// What one transfer received. The body stops at `limit` bytes: the transfer is then aborted
// from the write callback and `over_limit` tells that abort from a real write failure.
struct Received {
  std::size_t limit = 0;
  std::string body;
  bool over_limit = false;
  bool headers_done = false;  // the final reply's header block ended
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& got = *static_cast<Received*>(user);
  const std::size_t length = size * count;
  const std::size_t room = got.limit - got.body.size();
  if (length > room) {
    got.body.append(data, room);
    got.over_limit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  got.body.append(data, length);
  return length;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& got = *static_cast<Received*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line == "\r\n" || line == "\n") {
    got.headers_done = true;
  } else if (line.starts_with("HTTP/")) {
    got.headers_done = false;  // an interim 1xx block came first; the real reply follows
  }
  return length;
}

struct Outcome {
  CURLcode code = CURLE_OK;
  std::string description;  // curl's account of a failure
  long status = 0;
};

struct Transfer {
  std::string url;
  std::string_view method;            // GET sends no body; the others send `body`
  const std::string* body = nullptr;  // nullptr: none (an empty one for non-GET methods)
  curl_slist* headers = nullptr;
  std::chrono::milliseconds timeout{kApiTimeout};
  bool follow_redirects = false;  // only for transfers that carry no session
};

Outcome perform(const Transfer& t, Received& got) {
  init_curl_once();
  Outcome out;
  Easy easy(curl_easy_init());
  if (!easy) {
    out.code = CURLE_FAILED_INIT;
    out.description = curl_easy_strerror(out.code);
    return out;
  }
  CURL* h = easy.get();
  const std::string method(t.method);  // curl keeps the pointer until the transfer ends
  char error_text[CURL_ERROR_SIZE] = {};
  // A time-out of zero would mean none at all to curl.
  const long timeout_ms =
      static_cast<long>(std::max<std::chrono::milliseconds::rep>(t.timeout.count(), 1));

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  // A redirect could carry the Authorization header to another host.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, t.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never downgrades an https address to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                   t.url.starts_with("https:") ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // The same certificates as the folder's; elsewhere than Debian, libcurl's own default.
  if (has_ca_bundle()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, kCaBundle);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &got);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &got);

  if (t.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    // Every other method sends its body, an empty one included, so that the server sees
    // "Content-Length: 0" rather than waiting for a body that never comes.
    static const std::string empty;
    const std::string& body = t.body ? *t.body : empty;
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    if (t.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  out.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  if (out.code != CURLE_OK)
    out.description = error_text[0] ? error_text : curl_easy_strerror(out.code);
  easy.reset();
  release_freed_memory();
  return out;
}

// Paths are appended to the base URL as they stand; one that does not begin with "/" could
// move the request to another host (e.g. "@elsewhere.example/").
std::optional<std::string> request_url(const std::string& base_url, std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  return base_url + std::string(path);
}

const char* const kNoRequestPath = "the request path does not begin with \"/\"";

// A line break in a header value would start headers of its own, and curl would cut the value
// at a NUL byte: such a token is not sent at all.
bool fits_in_header(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}
const char* const kBadToken = "the session token cannot be sent in a request header";

std::string too_large_text(std::size_t limit) {
  return "the reply is larger than " + std::to_string(limit >> 20) + " MiB";
}

ApiError reach_error(std::string description) {
  return ApiError{"Could not reach the server: " + std::move(description)};
}
ApiError read_error(std::string description) {
  return ApiError{"Could not read the server's reply: " + std::move(description)};
}

// Turns a finished JSON exchange into its result: the reply's value or one ApiError.
ApiResult<nlohmann::json> json_outcome(const Outcome& out, const Received& got) {
  const bool replied = got.headers_done && out.status >= 200;
  if (out.code != CURLE_OK && !got.over_limit) {
    if (!replied) return reach_error(out.description);
    // The reply began but its body broke off.
    if (out.status >= 300) return http_error_message(out.status, {});
    return read_error(out.description);
  }
  // Redirects are not followed, so a 3xx is as much a failure as a 4xx.
  if (out.status >= 300) {
    return http_error_message(out.status, got.over_limit ? std::string_view{} : got.body);
  }
  if (got.over_limit) return read_error(too_large_text(got.limit));
  return read_json_reply(got.body);
}

}  // namespace

std::string compact_json(const nlohmann::json& value) {
  // nlohmann::json keeps object members in a std::map: ascending byte order of the keys.
  // Text that is not UTF-8 is written with U+FFFD rather than thrown over.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ApiResult<nlohmann::json> read_json_reply(std::string_view body) {
  if (body.size() > kMaxReplyBytes) return read_error(too_large_text(kMaxReplyBytes));
  if (!is_valid_utf8(body)) return read_error("the reply is not valid UTF-8 text");
  if (is_blank(body)) return nlohmann::json(nullptr);
  // JSON never holds a raw NUL, and the library would take one for the end of the text and
  // accept whatever came after it.
  if (body.find('\0') != std::string_view::npos ||
      json::nesting_depth(body) > static_cast<std::size_t>(json::kMaxDepth)) {
    return ApiError{"The server's reply was not JSON."};
  }
  nlohmann::json value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return ApiError{"The server's reply was not JSON."};
  return value;
}

ApiError http_error_message(long status, std::string_view body) {
  ApiError error;
  error.signed_out = status == 401;
  if (auto reply = read_json_reply(body); reply.ok() && reply->is_object()) {
    auto it = reply->find("error");
    if (it != reply->end() && it->is_string()) {
      error.message = it->get<std::string>();
      return error;
    }
  }
  const std::string code = std::to_string(status);
  if (status == 401) {
    error.message = "You were signed out. Sign in again.";
  } else if (status == 404) {
    error.message = "This server does not look like a Quillbloom backend.";
  } else if (status == 413) {
    error.message = "That picture is too big.";
  } else if (status == 429) {
    error.message = "The server is busy. Try again in a moment.";
  } else if (status >= 500 && status <= 599) {
    error.message = "The server had a problem (HTTP " + code + ").";
  } else {
    error.message = "The server returned HTTP " + code + ".";
  }
  return error;
}

ApiResult<nlohmann::json> api_request(const std::string& base_url, std::string_view method,
                                      std::string_view path,
                                      const std::optional<std::string>& token,
                                      const std::optional<nlohmann::json>& body,
                                      std::chrono::milliseconds timeout) {
  auto url = request_url(base_url, path);
  if (!url) return reach_error(kNoRequestPath);
  if (token && !fits_in_header(*token)) return reach_error(kBadToken);
  const std::string payload = body ? compact_json(*body) : std::string();
  // "Expect:" keeps curl from adding "Expect: 100-continue"; "Content-Type:" keeps it from
  // naming a form type for a request without a body.
  HeaderList headers = make_headers({
      "Accept: application/json",
      "User-Agent: " + user_agent(),
      token ? "Authorization: Bearer " + *token : std::string(),
      body ? "Content-Type: application/json" : "Content-Type:",
      "Expect:",
  });
  if (!headers) return reach_error("out of memory");
  Received got;
  got.limit = kMaxReplyBytes;
  const Transfer transfer{*url, method, body ? &payload : nullptr, headers.get(), timeout};
  return json_outcome(perform(transfer, got), got);
}

ApiResult<std::string> fetch_picture(const std::string& base_url, std::string_view path,
                                     std::chrono::milliseconds timeout) {
  auto url = request_url(base_url, path);
  if (!url) return ApiError{std::string("Could not fetch the picture: ") + kNoRequestPath};
  // "Accept:" removes curl's own "Accept: */*": the user agent is the one header sent.
  HeaderList headers = make_headers({"User-Agent: " + user_agent(), "Accept:"});
  if (!headers) return ApiError{"Could not fetch the picture: out of memory"};
  Received got;
  got.limit = kMaxPictureBytes;
  const Transfer transfer{*url, "GET", nullptr, headers.get(), timeout};
  const Outcome out = perform(transfer, got);
  const bool replied = got.headers_done && out.status >= 200;
  if (out.code != CURLE_OK && !got.over_limit) {
    if (replied && out.status < 300)
      return ApiError{"Could not read the picture: " + out.description};
    if (!replied) return ApiError{"Could not fetch the picture: " + out.description};
  }
  if (out.status >= 300) {
    return ApiError{"Could not fetch the picture: the server returned HTTP " +
                    std::to_string(out.status)};
  }
  // Only the first kMaxPictureBytes were read; the rest is left unread on purpose.
  return std::move(got.body);
}

ApiResult<nlohmann::json> upload_avatar(const std::string& base_url, const std::string& token,
                                        std::string_view png, std::chrono::milliseconds timeout) {
  if (!fits_in_header(token)) return reach_error(kBadToken);
  const std::string body(png);
  HeaderList headers = make_headers({
      "Content-Type: image/png",
      "Accept: application/json",
      "Authorization: Bearer " + token,
      "User-Agent: " + user_agent(),
      "Expect:",
  });
  if (!headers) return reach_error("out of memory");
  Received got;
  got.limit = kMaxReplyBytes;
  const Transfer transfer{base_url + "/v1/me/avatar", "PUT", &body, headers.get(), timeout};
  return json_outcome(perform(transfer, got), got);
}

ApiResult<std::string> http_get(const std::string& url, const std::string& user_agent,
                                std::chrono::milliseconds timeout, std::size_t max_bytes) {
  if (!fits_in_header(user_agent)) return ApiError{"the user agent cannot be sent in a header"};
  HeaderList headers = make_headers({"User-Agent: " + user_agent, "Accept:"});
  if (!headers) return ApiError{"out of memory"};
  Received got;
  got.limit = max_bytes;
  Transfer transfer{url, "GET", nullptr, headers.get(), timeout};
  transfer.follow_redirects = true;
  const Outcome out = perform(transfer, got);
  if (got.over_limit) {
    return ApiError{"the reply is larger than " + std::to_string(max_bytes) + " bytes"};
  }
  const bool replied = got.headers_done && out.status >= 200;
  if (out.code != CURLE_OK && (!replied || out.status < 300)) return ApiError{out.description};
  if (out.status >= 300) {
    return ApiError{"the server returned HTTP " + std::to_string(out.status)};
  }
  return std::move(got.body);
}

}  // namespace quill
