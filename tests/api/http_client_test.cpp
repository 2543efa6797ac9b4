/*
 * Checks the HTTP client at two levels: first the functions that turn a body or a status into a
 * value or an ApiError and that write request bodies, then whole requests over loopback sockets.
 * The socket tests script replies on a TestServer, call api_request, fetch_picture or
 * upload_avatar with its base URL, and compare both the outcome and the requests the server
 * recorded. BareServer runs httplib routes on its own thread for replies that need a handler.
 * Servers are local to a test, so recorded requests do not carry over, and a reply must be
 * scripted before the call that is to receive it.
 */
#include "api/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/base_url.h"
#include "protocol/server_records_json.h"
#include "records/history.h"
#include "records/json_value.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

namespace quill {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in namespace quill
// beside ApiError. Moved into the unnamed namespace below, it would no longer be found, and a
// failed comparison would lose this readable form.
void PrintTo(const ApiError& e, std::ostream* os) {
  *os << "{\"" << e.message << "\", signed_out " << e.signed_out << "}";
}

namespace {

using nlohmann::json;
using test::ScriptedReply;
using test::TestServer;
using test::Transport;
using namespace std::chrono_literals;

// Spelled out from quill:: because the using-declaration above makes plain json mean the JSON
// library's type in here, which hides the quill::json namespace.
constexpr int kMaxDepth = quill::json::kMaxDepth;
// One text covers several faults: malformed JSON, anything after the first value, nesting beyond
// kMaxDepth and a NUL byte in the body.
const char* const kNotJson = "The server's reply was not JSON.";

// A depth of 3 gives "[[[]]]", which is valid JSON nested exactly that deep. A depth of 0 gives an
// empty body, not an empty array.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// ---- Reading a reply -----------------------------------------------------------------------

TEST(ReadJsonReply, BodiesAndTheirValues) {
  // The two sides of the limit: exactly kMaxDepth levels must parse and one level more must be
  // refused, so a bound that is off by one fails in either direction.
  const std::string deepest_allowed = nested_arrays(kMaxDepth);
  const std::string one_too_deep = nested_arrays(kMaxDepth + 1);
  // Brackets inside a text are no nesting.
  const std::string brackets_in_text = "[\"" + std::string(500, '[') + "\\\"{\"]";
  // An engaged value that holds json(nullptr) is not the same as no value: the first means success
  // with a null result, as blank bodies give, the second means a failure with the text in error.
  struct Case {
    std::string body;
    std::optional<json> value;  // none: the error below
    std::string error = {};
  };
  // Values are compared as JSON, so white space and key order in the body do not matter. The row
  // of brackets in a text also holds an escaped quote before a brace, which a depth count must not
  // take for the end of the text. Rows with a NUL pass their length to std::string, since the
  // literal would otherwise end there: 7 bytes of object, the NUL and 7 of garbage make 15.
  const std::vector<Case> cases{
      {"", json(nullptr)},
      {" \t\r\n ", json(nullptr)},
      {"\xc2\xa0", json(nullptr)},  // a no-break space is white space too
      {"ok", std::nullopt, kNotJson},
      {"{\"a\":1} {\"b\":2}", std::nullopt, kNotJson},
      {"{\"a\":", std::nullopt, kNotJson},
      {" {\"b\": [1, 2.5, \"x\"], \"a\": null} ", json::parse(R"({"a":null,"b":[1,2.5,"x"]})")},
      {"{\"k\": 1, \"k\": 2}", json::parse(R"({"k":2})")},  // the last of a repeated key
      {"\"caf\xc3\xa9\"", json("caf\xc3\xa9")},
      {"\xff", std::nullopt,
       "Could not read the server's reply: the reply is not valid UTF-8 text"},
      {"{\"name\": \"\xc3\x28\"}", std::nullopt,
       "Could not read the server's reply: the reply is not valid UTF-8 text"},
      {deepest_allowed, json::parse(deepest_allowed)},
      {one_too_deep, std::nullopt, kNotJson},
      {"{\"a\":" + one_too_deep + "}", std::nullopt, kNotJson},
      {brackets_in_text, json::parse(brackets_in_text)},
      // The JSON library stops reading at a NUL byte: what follows one must not be ignored.
      {std::string("{\"a\":1}\0garbage", 15), std::nullopt, kNotJson},
      {std::string("1\0", 2), std::nullopt, kNotJson},
      {std::string("\0", 1), std::nullopt, kNotJson},
  };
  for (const Case& c : cases) {
    const auto reply = read_json_reply(c.body);
    // Some bodies consist of long runs of brackets, so a failure message shows the first 40 bytes
    // at most.
    const std::string shown = c.body.substr(0, 40);
    if (c.value) {
      ASSERT_TRUE(reply.ok()) << shown << ": " << reply.error().message;
      EXPECT_EQ(*reply, *c.value) << shown;
    } else {
      ASSERT_FALSE(reply.ok()) << shown;
      // The flag is false in all these rows: an unreadable body alone does not sign the user out.
      EXPECT_EQ(reply.error(), (ApiError{c.error, false})) << shown;
    }
  }
}

// The body is a valid empty array padded with spaces to kMaxReplyBytes + 2 bytes, so its size is
// the only reason to refuse it.
TEST(ReadJsonReply, RefusesAnOversizedBody) {
  std::string body = "[" + std::string(kMaxReplyBytes, ' ') + "]";
  const auto reply = read_json_reply(body);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message,
            "Could not read the server's reply: the reply is larger than 32 MiB");
}

// A reply nested far deeper than any record would once reach the record readers, which walk
// it recursively and run out of stack. It must be refused before any decoder sees it.
TEST(ReadJsonReply, DeeplyNestedReplyNeverReachesTheDecoders) {
  // The arrays take 200,000 bytes and the objects 600,001 (five to open and one to close each
  // level, plus the innermost 1). Both stay far below the 32 MiB limit, so it is the depth that
  // gets them refused.
  const std::size_t depth = 100'000;
  // Arrays and objects are both tried, as the depth limit has to count either kind of nesting. The
  // lambda is called on the spot to build the second body.
  for (const std::string& body : {nested_arrays(depth), [&] {
                                    std::string s;
                                    for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
                                    return s + "1" + std::string(depth, '}');
                                  }()}) {
    const auto reply = read_json_reply(body);
    // Entered only if the reader let the reply through. The decoders then walk the value as the
    // application would, so the damage shows itself and not just the failed assertion below.
    if (reply.ok()) {
      // What a request thread would do with the value.
      (void)decode_reply<Account>(*reply, "");
      (void)decode_reply<Leaderboard>(*reply, "user");
      (void)history_from_value(*reply);
      (void)goal_log_from_value(*reply);
    }
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), (ApiError{kNotJson, false}));
  }
}

// ---- Failed replies ------------------------------------------------------------------------

TEST(HttpErrorMessage, StatusAndBody) {
  const std::string html = "<html><body><h1>Not Found</h1></body></html>";
  struct Case {
    long status;
    std::string body;
    ApiError expected;
  };
  // The server's own text is used when the body is an object whose "error" is a text, even an
  // empty one. A number, null, another key, an array, a bare text, invalid UTF-8 or too deep
  // nesting all fall back to the text for the status. 500 to 599 share one wording, with 499 and
  // 600 just outside it. The flag depends on the status: it is true in the 401 rows and false in
  // the others.
  const std::vector<Case> cases{
      {401, R"({"error": "Session expired"})", {"Session expired", true}},
      {401, R"({"error": ""})", {"", true}},  // an empty text is still the server's text
      {401, "", {"You were signed out. Sign in again.", true}},
      {400, R"({"error": "Email taken", "code": 7})", {"Email taken", false}},
      {404, html, {"This server does not look like a Quillbloom backend.", false}},
      {413, "", {"That picture is too big.", false}},
      {429, "[]", {"The server is busy. Try again in a moment.", false}},
      {418, R"({"error": 5})", {"The server returned HTTP 418.", false}},
      {418, R"({"message": "teapot"})", {"The server returned HTTP 418.", false}},
      {418, R"(["error", "x"])", {"The server returned HTTP 418.", false}},
      {418, R"("error")", {"The server returned HTTP 418.", false}},
      {409, "\xff{\"error\": \"x\"}", {"The server returned HTTP 409.", false}},
      {500, "Internal Server Error", {"The server had a problem (HTTP 500).", false}},
      {503, R"({"error": null})", {"The server had a problem (HTTP 503).", false}},
      {599, "", {"The server had a problem (HTTP 599).", false}},
      {600, "", {"The server returned HTTP 600.", false}},
      {499, "", {"The server returned HTTP 499.", false}},
      {400, nested_arrays(kMaxDepth + 1), {"The server returned HTTP 400.", false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http_error_message(c.status, c.body), c.expected) << c.status << " " << c.body;
  }
}

// ---- Request bodies ------------------------------------------------------------------------

TEST(CompactJson, KeysInAscendingByteOrderWithoutWhiteSpace) {
  // The keys go in from last to first, so output in insertion order would fail the comparison.
  json sign_up = json::object();
  sign_up["password"] = "pw";
  sign_up["email"] = "a@b.c";
  sign_up["display_name"] = "Ann";
  EXPECT_EQ(compact_json(sign_up), R"({"display_name":"Ann","email":"a@b.c","password":"pw"})");

  // Sorting applies at every level: the dates in history and the keys of the object inside the
  // goals array are given in descending order too.
  json sync = json::object();
  sync["history"] = json::object({{"2024-05-02", 3}, {"2024-05-01", 1}});
  sync["goals"] = json::array({json::object({{"z", true}, {"a", 1.5}})});
  EXPECT_EQ(compact_json(sync),
            R"({"goals":[{"a":1.5,"z":true}],"history":{"2024-05-01":1,"2024-05-02":3}})");

  // Byte order: capitals before small letters, and a multi-byte UTF-8 key after both.
  json keys = json::object({{"\xc3\xa9t\xc3\xa9", 1}, {"b", 2}, {"B", 3}, {"a b", 4}});
  // The first bytes are 0x42 for B, 0x61 for "a b", 0x62 for b and 0xC3 for the accented key. They
  // must compare as unsigned values, as a signed comparison would put 0xC3 first.
  EXPECT_EQ(compact_json(keys), "{\"B\":3,\"a b\":4,\"b\":2,\"\xc3\xa9t\xc3\xa9\":1}");

  // Text that is not UTF-8 is sent with U+FFFD rather than thrown over in a request thread.
  EXPECT_EQ(compact_json(json::object({{"bio", "a\xff"}})), "{\"bio\":\"a\xef\xbf\xbd\"}");
}

// ---- Against a server on 127.0.0.1 --------------------------------------------------------

// Generous: only a fault makes a request wait this long (a loaded sanitizer run moves 32 MiB
// slowly).
constexpr auto kQuick = 30s;

// Just this start of the message is fixed. What follows describes the particular failure, so the
// tests check no more than that something follows.
std::string reach_prefix() {
  return "Could not reach the server: ";
}

TEST(ApiRequest, RepliesAndTheirOutcomes) {
  // Already one byte over the limit by itself, so each body built around it is oversized whatever
  // else it holds.
  const std::string big(kMaxReplyBytes + 1, ' ');
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::optional<json> value;  // none: the error below
    ApiError error = {};
  };
  // The oversized 401 shows which rule wins: its body is valid JSON with an "error" text, but
  // being too large it is not used, so the fixed text appears and the status still signs the user
  // out. An oversized 200 is reported as a read failure instead.
  const std::vector<Case> cases{
      {"204 empty", ScriptedReply::of(204, ""), json(nullptr)},
      {"200 blank", ScriptedReply::of(200, " \r\n\t "), json(nullptr)},
      {"200 object", ScriptedReply::of(200, R"({"b": [1, "x"], "a": true})"),
       json::parse(R"({"a": true, "b": [1, "x"]})")},
      {"201 text", ScriptedReply::of(201, "\"made\""), json("made")},
      {"200 ok", ScriptedReply::of(200, "ok", "text/plain"), std::nullopt, {kNotJson, false}},
      {"401 error text",
       ScriptedReply::of(401, R"({"error": "Token revoked"})"),
       std::nullopt,
       {"Token revoked", true}},
      {"401 no text",
       ScriptedReply::of(401, ""),
       std::nullopt,
       {"You were signed out. Sign in again.", true}},
      {"404 html",
       ScriptedReply::of(404, "<!doctype html><h1>Not here</h1>", "text/html"),
       std::nullopt,
       {"This server does not look like a Quillbloom backend.", false}},
      {"418 numeric error",
       ScriptedReply::of(418, R"({"error": 5})"),
       std::nullopt,
       {"The server returned HTTP 418.", false}},
      {"429",
       ScriptedReply::of(429, "{}"),
       std::nullopt,
       {"The server is busy. Try again in a moment.", false}},
      {"503",
       ScriptedReply::of(503, "upstream down", "text/plain"),
       std::nullopt,
       {"The server had a problem (HTTP 503).", false}},
      {"600", ScriptedReply::of(600, ""), std::nullopt, {"The server returned HTTP 600.", false}},
      {"deeply nested",
       ScriptedReply::of(200, nested_arrays(100'000)),
       std::nullopt,
       {kNotJson, false}},
      {"not UTF-8",
       ScriptedReply::of(200, "{\"name\": \"\xff\"}"),
       std::nullopt,
       {"Could not read the server's reply: the reply is not valid UTF-8 text", false}},
      {"oversized",
       ScriptedReply::of(200, "[" + big + "]"),
       std::nullopt,
       {"Could not read the server's reply: the reply is larger than 32 MiB", false}},
      {"oversized 401",
       ScriptedReply::of(401, R"({"error": "x")" + big + "}"),
       std::nullopt,
       {"You were signed out. Sign in again.", true}},
  };
  TestServer server;
  for (const Case& c : cases) {
    // All rows share one route, so the reply is scripted just before the call that uses it.
    server.script("GET", "/v1/case", c.reply);
    const auto result =
        api_request(server.base_url(), "GET", "/v1/case", std::nullopt, std::nullopt, kQuick);
    if (c.value) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
      EXPECT_EQ(*result, *c.value) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

// Sends four requests to one server and then inspects them together: with a body, with body and
// token, with a token alone, and with neither.
TEST(ApiRequest, HeadersAndBodyAsTheServerReceivesThem) {
  TestServer server;
  server.script("POST", "/v1/auth/signup", ScriptedReply::of(200, "{}"));
  // Filled in descending key order, so the body compared below also shows that the sorted, compact
  // form is what goes over the wire.
  json body = json::object();
  body["password"] = "hunter2";
  body["email"] = "ann@example.test";
  body["display_name"] = "Ann";
  ASSERT_TRUE(
      api_request(server.base_url(), "POST", "/v1/auth/signup", std::nullopt, body, kQuick).ok());
  server.script("PATCH", "/v1/me", ScriptedReply::of(200, "{}"));
  // The token has a space and equals signs in it, and must arrive unchanged after "Bearer ".
  ASSERT_TRUE(api_request(server.base_url(), "PATCH", "/v1/me", std::string("tok en=="),
                          json::object({{"bio", "hi"}}), kQuick)
                  .ok());
  server.script("DELETE", "/v1/me", ScriptedReply::of(204));
  ASSERT_TRUE(
      api_request(server.base_url(), "DELETE", "/v1/me", std::string("t1"), std::nullopt, kQuick)
          .ok());
  server.script("GET", "/v1/board", ScriptedReply::of(200, "{}"));
  ASSERT_TRUE(api_request(server.base_url(), "GET", "/v1/board?day=2024-05-01", std::nullopt,
                          std::nullopt, kQuick)
                  .ok());

  // Each call above returned before the next began, so the recorded requests are in call order.
  const auto got = server.requests();
  // An ASSERT, because the indices 0 to 3 below would run past the end of a shorter list.
  ASSERT_EQ(got.size(), 4u);
  using Names = std::vector<std::string>;

  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].path, "/v1/auth/signup");
  // The whole list is compared, so an extra, a missing or a reordered header fails. Without a
  // token there is no Authorization header at all, rather than an empty one.
  EXPECT_EQ(got[0].header_names(), (Names{"Accept", "User-Agent", "Content-Type"}));
  EXPECT_EQ(got[0].header("Accept"), "application/json");
  EXPECT_EQ(got[0].header("User-Agent"), "Quillbloom/0.6.0");
  EXPECT_EQ(got[0].header("Content-Type"), "application/json");
  EXPECT_EQ(got[0].body,
            R"({"display_name":"Ann","email":"ann@example.test","password":"hunter2"})");

  // Authorization, when there is a token, goes between User-Agent and Content-Type.
  EXPECT_EQ(got[1].method, "PATCH");
  EXPECT_EQ(got[1].header_names(),
            (Names{"Accept", "User-Agent", "Authorization", "Content-Type"}));
  EXPECT_EQ(got[1].header("Authorization"), "Bearer tok en==");
  EXPECT_EQ(got[1].body, R"({"bio":"hi"})");

  // Without a body: no Content-Type, no body, and still the three headers in order.
  EXPECT_EQ(got[2].method, "DELETE");
  EXPECT_EQ(got[2].header_names(), (Names{"Accept", "User-Agent", "Authorization"}));
  EXPECT_EQ(got[2].header("Authorization"), "Bearer t1");
  EXPECT_EQ(got[2].body, "");

  // The query is part of the path argument and reaches the server with it.
  EXPECT_EQ(got[3].method, "GET");
  EXPECT_EQ(got[3].path, "/v1/board?day=2024-05-01");
  EXPECT_EQ(got[3].header_names(), (Names{"Accept", "User-Agent"}));
}

TEST(ApiRequest, GoesToTheTrimmedServerAddressFollowedByThePath) {
  TestServer server;
  test::ScopedEnv env("VANT_SERVER", "  " + server.base_url() + "/api///  ");
  const auto base = api_base_url();
  ASSERT_TRUE(base.ok());
  EXPECT_EQ(*base, server.base_url() + "/api");
  server.script("GET", "/api/v1/me", ScriptedReply::of(200, R"({"id": "p1"})"));
  // The base ends without a slash and the path begins with one, so plain joining gives /api/v1/me
  // with a single slash between them.
  const auto result = api_request(*base, "GET", "/v1/me", std::string("t"), std::nullopt, kQuick);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ((*result)["id"], "p1");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/api/v1/me");
}

TEST(ApiRequest, NoUsableReplyIsAReachFailure) {
  TestServer server;
  // Nothing is scripted on this server, since no request is meant to get past the TLS handshake.
  TestServer https(Transport::Https);
  server.script("GET", "/v1/drop", ScriptedReply::dropped());
  // Held back for 120 s against a time-out of 300 ms in the table, so the two ways the wait could
  // end are far apart.
  server.script("GET", "/v1/slow", ScriptedReply::of(200, "{}").after(120s));
  struct Case {
    const char* name;
    std::string url;
    std::chrono::milliseconds timeout;
  };
  // The last row relies on nothing listening on port 1 of the loopback address; a service there
  // would make it fail.
  const std::vector<Case> cases{
      {"dropped connection", server.base_url() + "/v1/drop", kQuick},
      {"slower than the time-out", server.base_url() + "/v1/slow", 300ms},
      {"self-signed certificate", https.base_url() + "/v1/me", kQuick},
      {"nobody listening", "http://127.0.0.1:1/v1/me", kQuick},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const std::string base = c.url.substr(0, c.url.find("/v1/"));
    // A token is passed in every row, so the check on signed_out below is made with a session that
    // could be lost.
    const auto result = api_request(base, "GET", c.url.substr(base.size()), std::string("secret"),
                                    std::nullopt, c.timeout);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_TRUE(result.error().message.starts_with(reach_prefix())) << result.error().message;
    // The prefix alone is not enough: some reason must follow it.
    EXPECT_GT(result.error().message.size(), reach_prefix().size()) << c.name;
    EXPECT_FALSE(result.error().signed_out) << c.name;
    // Far below the slow reply's two minutes: the time-out, not the reply, ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << c.name;
  }
  // The certificate was refused before any request (and its token) went out.
  EXPECT_TRUE(https.requests().empty());
}

// A token with a line break would write headers of its own into the request, and one with a
// NUL byte would be cut short silently: neither is sent.
TEST(ApiRequest, RefusesATokenThatCannotBeAHeaderValue) {
  TestServer server;
  // Three good replies stand ready, one for each token, so a request that was sent after all would
  // succeed and fail the assertion on result.
  server.script("GET", "/v1/me", ScriptedReply::of(200, "{}"), 3);
  // The last token needs its length of 5, or the std::string would end at the NUL and hold a
  // harmless "ab".
  for (const std::string& token :
       {std::string("a\r\nX-Injected: 1"), std::string("a\nb"), std::string("ab\0cd", 5)}) {
    const auto result =
        api_request(server.base_url(), "GET", "/v1/me", token, std::nullopt, kQuick);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.starts_with(reach_prefix())) << result.error().message;
    EXPECT_FALSE(result.error().signed_out);
    // The upload also puts the token into a header, so it must refuse the same values.
    const auto png = upload_avatar(server.base_url(), token, "png", kQuick);
    EXPECT_FALSE(png.ok());
  }
  EXPECT_TRUE(server.requests().empty());
}

// Paths are appended to the base URL as they stand: one that does not begin with "/" would turn
// the base URL's host into user info and send the request, token and all, to another host.
TEST(ApiRequest, RefusesAPathThatWouldMoveTheRequestToAnotherHost) {
  TestServer elsewhere;
  const std::string host = elsewhere.base_url().substr(std::string("http://").size());
  const std::string path = "@" + host + "/v1/me";
  // Two replies, one for api_request and one for fetch_picture, so a request that did move would
  // be answered with a success.
  elsewhere.script("GET", "/v1/me", ScriptedReply::of(200, "{}"), 2);
  const auto result =
      api_request("http://api.invalid", "GET", path, std::string("secret"), std::nullopt, kQuick);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message.starts_with(reach_prefix())) << result.error().message;
  const auto picture = fetch_picture("http://api.invalid", path, kQuick);
  ASSERT_FALSE(picture.ok());
  EXPECT_TRUE(picture.error().message.starts_with("Could not fetch the picture: "))
      << picture.error().message;
  // The error texts could also come from a failed connection; this shows that nothing arrived at
  // the other host.
  EXPECT_TRUE(elsewhere.requests().empty());
}

// A bare server with routes of its own, for replies that the stand-in server cannot script: a
// redirect, a body cut short.
class BareServer {
 public:
  // Routes are registered before the thread starts, since the server reads them while it runs. If
  // no port can be bound, no thread starts and bound() stays false, so a test must check bound()
  // before it uses base_url().
  explicit BareServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");  // listening from here on
    // The thread keeps a pointer to this object, which is why copying is deleted and the
    // destructor joins.
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~BareServer() {
    // No thread was started when binding failed, so there is nothing to stop or join.
    if (!thread_.joinable()) return;
    // stop() acts only on a server that runs already.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // A test may end before the new thread has begun to serve, and a stop() made then would have
    // no effect and leave join() waiting. The deadline keeps this loop from spinning forever if
    // the server never starts running.
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    // Makes listen_after_bind() return, so that join() can finish. Destroying a thread that is
    // still joinable would terminate the program.
    server_.stop();
    thread_.join();
  }
  BareServer(const BareServer&) = delete;
  BareServer& operator=(const BareServer&) = delete;
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool bound() const { return port_ > 0; }

 private:
  httplib::Server server_;
  // Stays at -1 until the constructor has bound a port.
  int port_ = -1;
  std::thread thread_;
};

// A redirect is not followed: the session's token must never travel to another address.
TEST(ApiRequest, RedirectIsNotFollowed) {
  // Declared before the redirecting server, whose handler refers to it from another thread, and
  // therefore destroyed after that server has been joined.
  TestServer elsewhere;
  BareServer redirecting([&](httplib::Server& s) {
    s.Get("/v1/me", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(elsewhere.base_url() + "/v1/me", 302);
    });
  });
  ASSERT_TRUE(redirecting.bound());
  const auto result = api_request(redirecting.base_url(), "GET", "/v1/me", std::string("secret"),
                                  std::nullopt, kQuick);
  ASSERT_FALSE(result.ok());
  // A 302 is treated like any other status without a wording of its own.
  EXPECT_EQ(result.error(), (ApiError{"The server returned HTTP 302.", false}));
  EXPECT_TRUE(elsewhere.requests().empty());
}

// The status and headers arrived, then the connection closed before the whole body did.
TEST(ApiRequest, BodyCutShortIsAReadFailure) {
  BareServer cutting([](httplib::Server& s) {
    // Makes a handler for one status and content type. Both are copied into it, as the handler
    // runs long after this call has returned.
    const auto cut = [](int status, const char* type) {
      return [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        // Announces 1000 bytes, of which the provider writes only 10.
        res.set_content_provider(1000, type, [](std::size_t, std::size_t, httplib::DataSink& sink) {
          sink.write("[1, 2, 3, ", 10);
          return false;  // closes the connection 990 bytes short
        });
      };
    };
    s.Get("/v1/ok", cut(200, "application/json"));
    s.Get("/v1/gone", cut(401, "application/json"));
    s.Get("/p/cut.png", cut(200, "image/png"));
  });
  ASSERT_TRUE(cutting.bound());
  const std::string base = cutting.base_url();

  // The status was a success, so the loss shows as a read failure, and not as a reply that was not
  // JSON although "[1, 2, 3, " would not parse.
  const auto ok = api_request(base, "GET", "/v1/ok", std::nullopt, std::nullopt, kQuick);
  ASSERT_FALSE(ok.ok());
  EXPECT_TRUE(ok.error().message.starts_with("Could not read the server's reply: "))
      << ok.error().message;
  EXPECT_FALSE(ok.error().signed_out);

  // The 401 had arrived before the connection broke, so it still signs the user out, with the
  // fixed text in place of the body's.
  const auto gone = api_request(base, "GET", "/v1/gone", std::string("t"), std::nullopt, kQuick);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), (ApiError{"You were signed out. Sign in again.", true}));

  // The message says "read" and not "fetch": the picture was found, but its bytes did not all
  // come.
  const auto picture = fetch_picture(base, "/p/cut.png", kQuick);
  ASSERT_FALSE(picture.ok());
  EXPECT_TRUE(picture.error().message.starts_with("Could not read the picture: "))
      << picture.error().message;
}

TEST(ApiRequest, ManyThreadsAtOnce) {
  TestServer server;
  constexpr int kThreads = 6;
  // One reply for each thread, since all of them ask the same route.
  server.script("GET", "/v1/n", ScriptedReply::of(200, "[1]"), kThreads);
  // Sized before the threads start, so the vector never reallocates and each thread writes only
  // its own element without a lock. A slot left empty shows a thread that produced nothing.
  std::vector<std::optional<ApiResult<json>>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing i while the threads run.
    // The rest is captured by reference and outlives the join below.
    threads.emplace_back([&, i] {
      results[i].emplace(
          api_request(server.base_url(), "GET", "/v1/n", std::nullopt, std::nullopt, kQuick));
    });
  }
  // The results may be read only after the joins, which also make the threads' writes visible
  // here.
  for (std::thread& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r && r->ok()) << (r ? r->error().message : "no result");
    EXPECT_EQ(**r, json::array({1}));
  }
}

TEST(FetchPicture, ReadsAtMostTheLimitWithOnlyTheUserAgent) {
  TestServer server;
  std::string picture(600'000, '\0');
  // Gives 0, 7, 14 and so on, repeating only every 251 bytes, so a lost or shifted block shows up
  // in the comparison. The values reach 250, beyond the range of ASCII.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7 % 251);
  server.script("GET", "/avatars/p1.png", ScriptedReply::of(200, picture, "image/png"));
  const auto got = fetch_picture(server.base_url(), "/avatars/p1.png", kQuick);
  ASSERT_TRUE(got.ok()) << got.error().message;
  // A picture over the limit is cut at kMaxPictureBytes and still counts as a success, unlike an
  // oversized JSON reply, which is refused.
  ASSERT_EQ(got->size(), kMaxPictureBytes);
  EXPECT_EQ(*got, picture.substr(0, kMaxPictureBytes));

  // Far below the limit, to show that a short picture comes back whole and without padding.
  const std::string small = "\x89PNG\r\n\x1a\n";
  server.script("GET", "/avatars/p2.png", ScriptedReply::of(200, small, "image/png"));
  const auto whole = fetch_picture(server.base_url(), "/avatars/p2.png", kQuick);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(*whole, small);

  const auto asked = server.requests_to("GET", "/avatars/p1.png");
  ASSERT_EQ(asked.size(), 1u);
  // fetch_picture takes no token, and no Accept header goes out either.
  EXPECT_EQ(asked[0].header_names(), std::vector<std::string>{"User-Agent"});
  EXPECT_EQ(asked[0].header("User-Agent"), "Quillbloom/0.6.0");
}

TEST(FetchPicture, FailuresAreFetchFailuresAndSignNobodyOut) {
  TestServer server;
  TestServer https(Transport::Https);
  server.script("GET", "/p/401.png", ScriptedReply::of(401, R"({"error": "who?"})"));
  server.script("GET", "/p/404.png", ScriptedReply::of(404, "missing"));
  server.script("GET", "/p/drop.png", ScriptedReply::dropped());
  struct Case {
    std::string base, path;
  };
  // The last address has no scripted reply: its certificate is refused first. Even the 401 must
  // leave signed_out false, because a picture's status says nothing about the session.
  const std::vector<Case> cases{
      {server.base_url(), "/p/401.png"},
      {server.base_url(), "/p/404.png"},
      {server.base_url(), "/p/drop.png"},
      {https.base_url(), "/p/any.png"},
  };
  for (const Case& c : cases) {
    const auto got = fetch_picture(c.base, c.path, kQuick);
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_TRUE(got.error().message.starts_with("Could not fetch the picture: "))
        << got.error().message;
    EXPECT_FALSE(got.error().signed_out) << c.path;
  }
}

TEST(UploadAvatar, PutsTheBytesWithItsHeadersInOrder) {
  TestServer server;
  // The length is given because the literal holds NUL bytes: 8 bytes of signature, 4 of chunk
  // length (0, 0, 0, 13) and 4 of "IHDR" make 16.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  server.script("PUT", "/v1/me/avatar",
                ScriptedReply::of(200, R"({"display_name": "Ann", "avatar": "/a/1.png"})"));
  const auto result = upload_avatar(server.base_url(), "tok", png, kQuick);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ((*result)["avatar"], "/a/1.png");
  const auto got = server.requests_to("PUT", "/v1/me/avatar");
  ASSERT_EQ(got.size(), 1u);
  // The order differs from that of api_request: Content-Type comes first here and User-Agent last.
  EXPECT_EQ(got[0].header_names(),
            (std::vector<std::string>{"Content-Type", "Accept", "Authorization", "User-Agent"}));
  EXPECT_EQ(got[0].header("Content-Type"), "image/png");
  EXPECT_EQ(got[0].header("Accept"), "application/json");
  EXPECT_EQ(got[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(got[0].header("User-Agent"), "Quillbloom/0.6.0");
  // The picture goes out as raw bytes, so the NULs inside it must arrive too.
  EXPECT_EQ(got[0].body, png);

  // Failed uploads follow the same rules as other requests: the status picks the text when the
  // body has none, and a 401 passes on the server's text and signs the user out.
  server.script("PUT", "/v1/me/avatar", ScriptedReply::of(413, ""));
  EXPECT_EQ(upload_avatar(server.base_url(), "tok", png, kQuick).error(),
            (ApiError{"That picture is too big.", false}));
  server.script("PUT", "/v1/me/avatar", ScriptedReply::of(401, R"({"error": "Gone"})"));
  EXPECT_EQ(upload_avatar(server.base_url(), "tok", png, kQuick).error(), (ApiError{"Gone", true}));
}

}  // namespace
}  // namespace quill
