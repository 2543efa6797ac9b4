// The stand-in server over real sockets: scripted replies, what it records, and the accounts,
// sync, sign-in tickets, board and pictures it keeps, over HTTP and HTTPS.
#include "support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace quill::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// What one request came to. Without a reply, replied stays false, status stays 0 and error holds
// httplib's reason. value() parses the body anew on each call and throws when it is not JSON, so
// it suits the server's JSON answers and not the scripted bytes.
struct Answer {
  bool replied = false;
  httplib::Error error = httplib::Error::Success;
  int status = 0;
  std::string body;
  std::string content_type;
  json value() const { return json::parse(body); }
};

// Verification is off so that the same helper works with the HTTPS server, whose certificate a
// client does not trust by default. The time-outs keep a server that never answers from hanging a
// test.
httplib::Client client_for(const TestServer& server) {
  httplib::Client client(server.base_url());
  client.enable_server_certificate_verification(false);
  client.set_connection_timeout(5s);
  client.set_read_timeout(10s);
  return client;
}

// The caller supplies the client, so it can set its own time-outs or send several requests through
// one client. An empty body goes out without a Content-Type and an empty token without an
// Authorization header, which is how the tests ask without a session.
Answer exchange(httplib::Client& client, const std::string& method, const std::string& path,
                const std::string& body = "", const std::string& token = "") {
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.body = body;
  if (!body.empty()) req.set_header("Content-Type", "application/json");
  if (!token.empty()) req.set_header("Authorization", "Bearer " + token);
  auto res = client.send(req);
  Answer a;
  a.error = res.error();
  // A failed exchange has no response to read: res must not be dereferenced past this point, and
  // the error has already been kept.
  if (!res) return a;
  a.replied = true;
  a.status = res->status;
  a.body = res->body;
  a.content_type = res->get_header_value("Content-Type");
  return a;
}

// Uses a new client for each request. A null body means no body at all rather than the text
// "null"; an object with a null member, such as {"history": null}, is still sent.
Answer call(const TestServer& server, const std::string& method, const std::string& path,
            const json& body = nullptr, const std::string& token = "") {
  auto client = client_for(server);
  return exchange(client, method, path, body.is_null() ? "" : body.dump(), token);
}

// Sends bytes as they stand on a plain connection; everything read until the server closes it.
std::string raw_exchange(const TestServer& server, const std::string& request) {
  const std::string url = server.base_url();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Limits each recv to ten seconds. A server that keeps the connection open would otherwise block
  // the loop below for as long as it does so; on time-out recv returns -1 and what was read so far
  // is returned.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string reply;
  // The request has to leave in a single send; a failed connect or a short send skips the reading
  // and leaves the reply empty. MSG_NOSIGNAL turns a connection closed by the peer into an error
  // instead of a SIGPIPE that would end the test program.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, n);
  }
  ::close(fd);
  return reply;
}

TEST(TestServer, ScriptedRepliesGoOutAsTheyStandThenTheServerAnswersAgain) {
  struct Case {
    const char* what;
    ScriptedReply reply;
  };
  // 200,000 bytes of well-formed JSON, brackets opened and then closed. The scripted bodies are
  // compared as strings and never parsed here, since several of them are not valid JSON.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const Case cases[] = {
      {"an error status with a text body", ScriptedReply::of(503, "busy", "text/plain")},
      {"bytes that are not UTF-8", ScriptedReply::of(200, "{\"a\":\"\xff\xfe\"}")},
      {"malformed JSON", ScriptedReply::of(200, "{\"history\": ")},
      {"JSON nested 100,000 levels deep", ScriptedReply::of(200, deep)},
      {"a body of 3 MiB", ScriptedReply::of(200, std::string(3u << 20, 'x'))},
      {"a 401 with the server's own words", ScriptedReply::of(401, R"({"error":"Nope."})")},
  };
  // Each case gets a server of its own, so the request count at the end starts from zero and no
  // unused script reaches the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server;
    // Matched on method and path, the query left aside.
    server.script("POST", "/v1/sync", c.reply, 2);
    // These two calls use up the script's count of 2. The second carries a query although the
    // script was registered without one.
    for (const char* path : {"/v1/sync", "/v1/sync?device=1"}) {
      Answer a = call(server, "POST", path, json{{"history", {{"days", json::object()}}}});
      ASSERT_TRUE(a.replied);
      EXPECT_EQ(a.status, c.reply.status);
      EXPECT_EQ(a.body, c.reply.body);
      EXPECT_EQ(a.content_type, c.reply.content_type);
    }
    // Used up: the server's own answer (no session here).
    Answer own = call(server, "POST", "/v1/sync", json{{"history", {{"days", json::object()}}}});
    EXPECT_EQ(own.status, 401);
    EXPECT_TRUE(own.value().at("error").is_string());
    // Two scripted answers and the server's own make three: scripted requests are recorded too,
    // and the one with a query counts under the bare path.
    EXPECT_EQ(server.requests_to("POST", "/v1/sync").size(), 3u);
  }
}

TEST(TestServer, ScriptsForOnePathQueueUpInOrder) {
  TestServer server;
  server.script("GET", "/v1/me", ScriptedReply::of(500));
  server.script("GET", "/v1/me", ScriptedReply::of(429), 2);
  server.script("GET", "/v1/auth/providers", ScriptedReply::of(418));
  std::vector<int> statuses;
  // One 500, then the 429 twice, then the scripts for this path are used up and the server's own
  // 401 comes, as no token is sent. The 418 queued for the other path is untouched by these four
  // calls and still waiting afterwards.
  for (int i = 0; i < 4; ++i) statuses.push_back(call(server, "GET", "/v1/me").status);
  EXPECT_EQ(statuses, (std::vector<int>{500, 429, 429, 401}));
  EXPECT_EQ(call(server, "GET", "/v1/auth/providers").status, 418);
}

TEST(TestServer, DelaysAReplyAndALateReplyDoesNotHoldUpTheShutDown) {
  // Held by pointer so that the test can destroy the server while a request is still waiting for
  // its reply.
  auto server = std::make_unique<TestServer>();
  // Two uses: one for the patient client and one for the client that gives up after 50 ms.
  server->script("GET", "/v1/auth/providers", ScriptedReply::of(200, "{}").after(300ms), 2);
  const auto start = std::chrono::steady_clock::now();
  Answer late = call(*server, "GET", "/v1/auth/providers");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(late.body, "{}");

  // A client that gives up sooner sees no reply.
  auto impatient = client_for(*server);
  impatient.set_read_timeout(50ms);
  Answer none = exchange(impatient, "GET", "/v1/auth/providers");
  EXPECT_FALSE(none.replied);

  server->script("GET", "/v1/me", ScriptedReply::of(200, "{}").after(60s));
  Answer waiting;
  // Only this thread writes waiting until the join, so it is read after that. Waiting for the
  // request to arrive also means call() is done with the server object by then and holds only its
  // own client, so the reset does not pull the server from under it.
  std::thread caller([&] { waiting = call(*server, "GET", "/v1/me"); });
  ASSERT_TRUE(server->wait_for_requests("GET", "/v1/me", 1));
  const auto stop = std::chrono::steady_clock::now();
  server.reset();
  // The bound lies well below both the 60 s delay and the client's 10 s read time-out, so passing
  // shows that the shutdown waited for neither.
  EXPECT_LT(std::chrono::steady_clock::now() - stop, 5s);
  caller.join();
  EXPECT_FALSE(waiting.replied);
}

TEST(TestServer, ADroppedConnectionIsAFailureNotAnEmptyReply) {
  for (Transport transport : {Transport::Http, Transport::Https}) {
    SCOPED_TRACE(transport == Transport::Http ? "http" : "https");
    TestServer server(transport);
    server.script("POST", "/v1/sync", ScriptedReply::dropped());
    Answer a = call(server, "POST", "/v1/sync", json{{"history", nullptr}});
    EXPECT_FALSE(a.replied);
    EXPECT_NE(a.error, httplib::Error::Success);
    // The request is recorded even though it gets no answer, and a count of one shows that the
    // client did not send it again.
    EXPECT_EQ(server.requests_to("POST", "/v1/sync").size(), 1u);
    // raw_exchange speaks no TLS, so this check is for plain HTTP only. The empty string shows
    // that not even a status line was sent before the connection closed.
    if (transport == Transport::Http) {
      server.script("GET", "/v1/me", ScriptedReply::dropped());
      EXPECT_EQ(raw_exchange(server, "GET /v1/me HTTP/1.1\r\nHost: x\r\n\r\n"), "");
    }
  }
}

TEST(TestServer, RecordsHeadersInTheOrderSentAndTheBody) {
  TestServer server;
  // Sent as raw bytes because an HTTP client library would add headers and choose their order
  // itself. The request mixes letter case, omits a space after a colon, pads a value and repeats a
  // name.
  const std::string reply = raw_exchange(server,
                                         "POST /v1/hearts?x=1&y=%2F HTTP/1.1\r\n"
                                         "Zeta: 1\r\n"
                                         "Host: 127.0.0.1\r\n"
                                         "alpha:two\r\n"
                                         "Content-Length: 5\r\n"
                                         "Mid-Name:   spaced out  \r\n"
                                         "Alpha: again\r\n"
                                         "\r\n"
                                         "hello");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 401 ")) << reply;

  auto seen = server.requests_to("POST", "/v1/hearts");
  ASSERT_EQ(seen.size(), 1u);
  const RecordedRequest& r = seen[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/v1/hearts?x=1&y=%2F");
  // The names keep their spelling, order and repeats, while Host and Content-Length are left out
  // of the list.
  EXPECT_EQ(r.header_names(), (std::vector<std::string>{"Zeta", "alpha", "Mid-Name", "Alpha"}));
  // Lookup ignores letter case and returns the first of repeated headers: "two" from alpha, not
  // "again" from Alpha. The padding around a value is removed, as the next line shows.
  EXPECT_EQ(r.header("ALPHA"), "two");
  EXPECT_EQ(r.header("mid-name"), "spaced out");
  EXPECT_EQ(r.header("Authorization"), std::nullopt);
  EXPECT_EQ(r.body, "hello");
  // With a query in the argument the whole path has to match, so x=2 finds nothing; without one,
  // as above, the query is ignored.
  EXPECT_EQ(server.requests_to("POST", "/v1/hearts?x=1&y=%2F").size(), 1u);
  EXPECT_EQ(server.requests_to("POST", "/v1/hearts?x=2").size(), 0u);

  const std::string missing = raw_exchange(server, "GET /v2/nothing HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(missing.starts_with("HTTP/1.1 404 ")) << missing;
  EXPECT_NE(missing.find("Content-Type: text/html"), std::string::npos) << missing;
  EXPECT_NE(missing.find("<html>"), std::string::npos);
}

// Builds the history object for one device on one day. history("2024-05-01", "laptop", 2, 50)
// gives {"days":{"2024-05-01":{"laptop":{"minutes":50,"sessions":2}}}}. Sessions come before
// minutes in the parameters.
json history(const std::string& day, const std::string& device, int sessions, int minutes) {
  return {{"days", {{day, {{device, {{"minutes", minutes}, {"sessions", sessions}}}}}}}};
}

TEST(TestServer, SignUpLogInAndSyncFromTwoDevicesMerge) {
  TestServer server;
  const json ann{{"display_name", "Ann"}, {"email", "ann@example.org"}, {"password", "pw1"}};
  Answer up = call(server, "POST", "/v1/auth/email/signup", ann);
  ASSERT_EQ(up.status, 200) << up.body;
  // The whole object is compared, so a field added to or missing from the user fails the test; the
  // order of the keys does not matter.
  EXPECT_EQ(up.value().at("user"), (json{{"display_name", "Ann"},
                                         {"email", "ann@example.org"},
                                         {"provider", "email"},
                                         {"show_on_leaderboard", true},
                                         {"avatar", nullptr},
                                         {"bio", ""}}));
  const std::string laptop = up.value().at("token");

  Answer again = call(server, "POST", "/v1/auth/email/signup", ann);
  EXPECT_EQ(again.status, 409);
  EXPECT_TRUE(again.value().at("error").is_string());
  Answer wrong = call(server, "POST", "/v1/auth/email/login",
                      json{{"email", "ann@example.org"}, {"password", "pw2"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, R"({"error":"Wrong e-mail or password."})");
  Answer in = call(server, "POST", "/v1/auth/email/login",
                   json{{"email", "ann@example.org"}, {"password", "pw1"}});
  ASSERT_EQ(in.status, 200);
  const std::string desktop = in.value().at("token");
  // Each sign-in opens a session of its own, and the two tokens stand for two devices of one
  // account from here on.
  EXPECT_NE(desktop, laptop);

  const json goals{{"days", {{"2024-05-01", {"write"}}}}};
  Answer first =
      call(server, "POST", "/v1/sync",
           json{{"history", history("2024-05-01", "laptop", 2, 50)}, {"goals", goals}}, laptop);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.value().at("goals"), goals);

  // The desktop knows an older state of the laptop's day and has goal sync off.
  json desktop_history = history("2024-05-01", "desktop", 1, 25);
  // The server already holds 50 minutes and 2 sessions for the laptop. The older 30 and 1 must not
  // replace them, nor be added to them; the desktop's own entry joins the same day.
  desktop_history["days"]["2024-05-01"]["laptop"] = {{"minutes", 30}, {"sessions", 1}};
  Answer second = call(server, "POST", "/v1/sync",
                       json{{"history", desktop_history}, {"goals", nullptr}}, desktop);
  ASSERT_EQ(second.status, 200) << second.body;
  json merged = history("2024-05-01", "laptop", 2, 50);
  merged["days"]["2024-05-01"]["desktop"] = {{"minutes", 25}, {"sessions", 1}};
  EXPECT_EQ(second.value().at("history"), merged);
  // Null goals in the request bring null goals back, but they do not erase the stored ones, as the
  // check of synced_goals below shows.
  EXPECT_TRUE(second.value().at("goals").is_null());
  EXPECT_EQ(json::parse(server.synced_history("ann@example.org")), merged);
  EXPECT_EQ(json::parse(server.synced_goals("ann@example.org")), goals);

  Answer third = call(server, "POST", "/v1/sync",
                      json{{"history", history("2024-05-02", "laptop", 1, 25)},
                           {"goals", {{"days", {{"2024-05-01", {"read", "write"}}}}}}},
                      laptop);
  // The goals of a day are united: the stored "write" keeps its place, "read" is appended, and the
  // repeated "write" is not added twice, although the request named "read" first.
  EXPECT_EQ(third.value().at("goals"), (json{{"days", {{"2024-05-01", {"write", "read"}}}}}));
  EXPECT_EQ(third.value().at("history").at("days").size(), 2u);

  // Another account's records stay apart; a sync without a session is refused.
  server.add_account("ben@example.org", "pw", "Ben");
  Answer ben = call(server, "POST", "/v1/sync",
                    json{{"history", history("2024-05-01", "pc", 9, 99)}, {"goals", nullptr}},
                    server.issue_token("ben@example.org"));
  EXPECT_EQ(ben.value().at("history"), history("2024-05-01", "pc", 9, 99));
  EXPECT_EQ(call(server, "POST", "/v1/sync", json{{"history", merged}}).status, 401);
  EXPECT_EQ(call(server, "POST", "/v1/sync", json{{"history", merged}}, "made-up").status, 401);
  // The session is valid here, so the refusal is about the body: a history that is a number gives
  // 400, not 401.
  EXPECT_EQ(call(server, "POST", "/v1/sync", json{{"history", 5}}, laptop).status, 400);

  // Signing out ends that session only.
  EXPECT_EQ(call(server, "POST", "/v1/auth/signout", nullptr, laptop).status, 200);
  EXPECT_EQ(call(server, "GET", "/v1/me", nullptr, laptop).status, 401);
  EXPECT_EQ(call(server, "GET", "/v1/me", nullptr, desktop).status, 200);
}

TEST(TestServer, DevicesSyncingAtOnceAllLand) {
  TestServer server;
  server.add_account("ann@example.org", "pw", "Ann");
  constexpr int kDevices = 8, kRounds = 10;
  std::vector<std::thread> devices;
  std::atomic<int> failures = 0;
  for (int d = 0; d < kDevices; ++d) {
    // The token is issued in the capture list, on the main thread before the new one starts. d is
    // copied because the loop goes on changing it; what is captured by reference outlives the
    // threads, which are joined below.
    devices.emplace_back([&, d, token = server.issue_token("ann@example.org")] {
      auto client = client_for(server);
      for (int round = 1; round <= kRounds; ++round) {
        // Each round reports the device's running total, not an increase: round 10 sends 10
        // sessions and 100 minutes. The check below therefore expects exactly those; adding the
        // rounds up would give 55 sessions.
        const json body{
            {"history", history("2024-05-01", "dev" + std::to_string(d), round, 10 * round)},
            {"goals", nullptr}};
        if (exchange(client, "POST", "/v1/sync", body.dump(), token).status != 200) ++failures;
        if (exchange(client, "GET", "/v1/leaderboard?day=2024-05-01", "", token).status != 200) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : devices) t.join();
  EXPECT_EQ(failures, 0);
  const json stored = json::parse(server.synced_history("ann@example.org"));
  const json& day = stored.at("days").at("2024-05-01");
  ASSERT_EQ(day.size(), static_cast<std::size_t>(kDevices));
  for (const auto& [device, stat] : day.items()) {
    EXPECT_EQ(stat, (json{{"minutes", 10 * kRounds}, {"sessions", kRounds}})) << device;
  }
  // Eight devices, ten rounds and two requests a round make 160, so no request is lost from the
  // record under load.
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(2 * kDevices * kRounds));
}

TEST(TestServer, BrowserSignInTicketGoesFromPendingToReady) {
  TestServer server;
  server.set_providers(true, true, false);
  EXPECT_EQ(call(server, "GET", "/v1/auth/providers").value(),
            (json{{"email", true}, {"google", true}, {"facebook", false}}));
  EXPECT_EQ(call(server, "POST", "/v1/auth/oauth/start", json{{"provider", "facebook"}}).status,
            400);

  Answer start = call(server, "POST", "/v1/auth/oauth/start", json{{"provider", "google"}});
  ASSERT_EQ(start.status, 200) << start.body;
  const std::string ticket = start.value().at("ticket");
  EXPECT_EQ(ticket, server.last_ticket());
  EXPECT_EQ(start.value().at("url"), server.base_url() + "/signin/" + ticket);
  EXPECT_EQ(start.value().at("expires_in"), 600);
  EXPECT_EQ(call(server, "GET", "/signin/" + ticket).status, 200);

  const json poll{{"ticket", ticket}};
  EXPECT_EQ(call(server, "POST", "/v1/auth/oauth/poll", poll).value(),
            (json{{"status", "pending"}}));
  // No account exists for this address yet. Readying the ticket creates one, with the ticket's
  // provider and the part before the @ as its display name, and the token from the next poll works
  // as an ordinary session.
  server.make_ticket_ready(ticket, "gina@example.org");
  json ready = call(server, "POST", "/v1/auth/oauth/poll", poll).value();
  EXPECT_EQ(ready.at("status"), "ready");
  EXPECT_EQ(ready.at("user").at("provider"), "google");
  EXPECT_EQ(ready.at("user").at("display_name"), "gina");
  Answer me = call(server, "GET", "/v1/me", nullptr, ready.at("token"));
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.value().at("email"), "gina@example.org");

  server.set_oauth_expires_in("90.5");
  Answer other = call(server, "POST", "/v1/auth/oauth/start", json{{"provider", "google"}});
  // Checked in the raw text because the number is passed on as written; parsing would only show
  // its value.
  EXPECT_NE(other.body.find("\"expires_in\":90.5,"), std::string::npos) << other.body;
  server.fail_ticket(server.last_ticket(), "You said no.");
  EXPECT_EQ(
      call(server, "POST", "/v1/auth/oauth/poll", json{{"ticket", server.last_ticket()}}).value(),
      (json{{"status", "failed"}, {"error", "You said no."}}));
}

TEST(TestServer, BoardHeartsPlayersAndPictures) {
  TestServer server;
  const auto day =
      std::chrono::year_month_day{std::chrono::year{2024}, std::chrono::May, std::chrono::day{1}};
  const std::string ann = server.add_account("ann@example.org", "pw", "Ann");
  const std::string ben = server.add_account("ben@example.org", "pw", "Ben");
  server.add_account("cy@example.org", "pw", "Cy", /*show_on_leaderboard=*/false);
  server.add_account("dee@example.org", "pw", "Dee");
  // Ben leads with 90 minutes, Ann and Dee tie on 60, and Cy has the most with 120 but is not
  // shown on the board.
  server.add_focus("ann@example.org", "laptop", day, 2, 60);
  server.add_focus("ben@example.org", "pc", day, 3, 90);
  server.add_focus("cy@example.org", "pc", day, 4, 120);
  server.add_focus("dee@example.org", "pc", day, 1, 60);
  const std::string ann_token = server.issue_token("ann@example.org");
  const std::string cy_token = server.issue_token("cy@example.org");

  json heart =
      call(server, "POST", "/v1/hearts", json{{"day", "2024-05-01"}, {"to", ben}}, ann_token)
          .value();
  EXPECT_EQ(heart, (json{{"hearts", 1}, {"hearted", true}}));
  heart = call(server, "POST", "/v1/hearts", json{{"day", "2024-05-01"}, {"to", ben}}, ann_token)
              .value();
  // Hearts from one giver to one receiver on the same day add up: the second makes 2 rather than
  // being refused or ignored.
  EXPECT_EQ(heart.at("hearts"), 2);
  EXPECT_EQ(server.hearts_received("ben@example.org", day), 2u);
  EXPECT_EQ(
      call(server, "POST", "/v1/hearts", json{{"day", "2024-05-01"}, {"to", "nobody"}}, ann_token)
          .status,
      404);

  json board = call(server, "GET", "/v1/leaderboard?day=2024-05-01", nullptr, ann_token).value();
  EXPECT_EQ(board.at("day"), "2024-05-01");
  // Cy is not counted, so three of the four accounts remain.
  EXPECT_EQ(board.at("players"), 3);
  ASSERT_EQ(board.at("entries").size(), 3u);
  // A reference into board, which has to stay alive and unchanged while top is used.
  const json& top = board.at("entries")[0];
  EXPECT_EQ(top.at("name"), "Ben");
  EXPECT_EQ(top.at("rank"), 1);
  EXPECT_EQ(top.at("minutes"), 90);
  EXPECT_EQ(top.at("hearts"), 2);
  // hearted and you are seen from the account that asks: true here because Ann gave Ben hearts,
  // false for the same entry when Cy asks below.
  EXPECT_EQ(top.at("hearted"), true);
  EXPECT_EQ(top.at("you"), false);
  // Ann and Dee tie on minutes and share the second place.
  EXPECT_EQ(board.at("entries")[1].at("rank"), 2);
  EXPECT_EQ(board.at("entries")[2].at("rank"), 2);
  EXPECT_EQ(board.at("you").at("id"), ann);
  EXPECT_EQ(board.at("you").at("you"), true);

  json hidden = call(server, "GET", "/v1/leaderboard?day=2024-05-01", nullptr, cy_token).value();
  // An account kept off the board still gets its own entry with its minutes, but its rank is null.
  EXPECT_EQ(hidden.at("you").at("rank"), nullptr);
  EXPECT_EQ(hidden.at("you").at("minutes"), 120);
  EXPECT_EQ(hidden.at("entries")[0].at("hearted"), false);
  json anonymous = call(server, "GET", "/v1/leaderboard?day=2024-05-01").value();
  EXPECT_EQ(anonymous.at("you"), nullptr);
  // A well-formed date that does not exist is refused. The next line shows that a token the server
  // does not know gives 401 and is not treated as an anonymous request, which would be answered.
  EXPECT_EQ(call(server, "GET", "/v1/leaderboard?day=2024-02-30").status, 400);
  EXPECT_EQ(call(server, "GET", "/v1/leaderboard?day=2024-05-01", nullptr, "stale").status, 401);

  json profile = call(server, "GET", "/v1/players/" + ann, nullptr, cy_token).value();
  EXPECT_EQ(profile.at("name"), "Ann");
  EXPECT_EQ(profile.at("you"), false);
  // A profile lists the hearts this player gave, by day and receiver; Ann's two hearts to Ben form
  // one entry with a count of 2.
  EXPECT_EQ(
      profile.at("days"),
      (json::array(
          {{{"day", "2024-05-01"},
            {"sent",
             json::array({{{"id", ben}, {"name", "Ben"}, {"avatar", nullptr}, {"count", 2}}})}}})));
  EXPECT_EQ(call(server, "GET", "/v1/players/" + ann, nullptr, ann_token).value().at("you"), true);
  EXPECT_EQ(call(server, "GET", "/v1/players/nobody", nullptr, ann_token).status, 404);

  // The profile and its picture.
  json patched =
      call(server, "PATCH", "/v1/me",
           json{{"display_name", "Annie"}, {"bio", "Hi."}, {"show_on_leaderboard", false}},
           ann_token)
          .value();
  EXPECT_EQ(patched.at("display_name"), "Annie");
  EXPECT_EQ(patched.at("bio"), "Hi.");
  // Ann has just left the board and Cy was never on it, so Ben and Dee remain.
  EXPECT_EQ(call(server, "GET", "/v1/leaderboard?day=2024-05-01").value().at("players"), 2);

  // The upload bypasses exchange(), which labels any non-empty body as JSON.
  auto client = client_for(server);
  // The first eight bytes are the PNG signature; the rest is no real image data, and the test only
  // needs the same bytes to come back.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  auto put =
      client.Put("/v1/me/avatar", {{"Authorization", "Bearer " + ann_token}}, png, "image/png");
  ASSERT_TRUE(put);
  ASSERT_EQ(put->status, 200) << put->body;
  const std::string picture = json::parse(put->body).at("avatar");
  EXPECT_TRUE(picture.starts_with("/pictures/")) << picture;
  Answer got = call(server, "GET", picture);
  EXPECT_EQ(got.body, png);
  EXPECT_EQ(got.content_type, "image/png");
  // Deleting clears the account's avatar and also makes the old picture path answer 404.
  EXPECT_EQ(call(server, "DELETE", "/v1/me/avatar", nullptr, ann_token).value().at("avatar"),
            nullptr);
  EXPECT_EQ(call(server, "GET", picture).status, 404);
}

TEST(TestServer, HttpsServesAVerifiedClientOnlyWhenItTrustsThisCertificate) {
  TestServer server(Transport::Https);
  ASSERT_TRUE(server.base_url().starts_with("https://127.0.0.1:"));

  Answer unverified = call(server, "GET", "/v1/auth/providers");
  EXPECT_EQ(unverified.status, 200);

  // Unlike client_for, this leaves httplib's certificate verification on and names no extra
  // authority.
  httplib::Client verifying(server.base_url());
  verifying.set_connection_timeout(5s);
  auto refused = verifying.Get("/v1/auth/providers");
  EXPECT_FALSE(refused);
  // The exact error matters: a server that could not be reached would also give no result, but for
  // another reason.
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

  httplib::Client trusting(server.base_url());
  // Naming the server's own certificate file as the trusted authority is all that differs from the
  // refused client as far as trust goes.
  trusting.set_ca_cert_path(server.certificate_file());
  auto trusted = trusting.Get("/v1/auth/providers");
  ASSERT_TRUE(trusted) << httplib::to_string(trusted.error());
  EXPECT_EQ(trusted->status, 200);
}

}  // namespace
}  // namespace quill::test
