#pragma once
// An in-process stand-in for the program's server on 127.0.0.1: it answers every endpoint the
// way the real server does (accounts, browser sign-in tickets, sync, the daily board, hearts,
// players, profile changes and pictures), a test can script any request's reply instead, and it
// records every request it received.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::test {

struct RecordedRequest {
  std::string method;
  std::string path;                                          // as received, query included
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
  // The first value of a header (name compared without case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
  // The header names in the order received, without the ones the HTTP client adds on its own
  // (Host, Content-Length).
  std::vector<std::string> header_names() const;
};

// What the server sends for one scripted request instead of its own answer.
struct ScriptedReply {
  int status = 200;
  std::string body;  // raw bytes, sent as they stand
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};  // waited before answering
  bool drop_connection = false;        // close the connection without any reply

  // Builders (designated initialisers that leave members out draw GCC's
  // -Wmissing-field-initializers).
  static ScriptedReply of(int status, std::string body = {},
                          std::string content_type = "application/json") {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
  }
  static ScriptedReply dropped() {
    ScriptedReply r;
    r.drop_connection = true;
    return r;
  }
  ScriptedReply after(std::chrono::milliseconds wait) const {
    ScriptedReply r = *this;
    r.delay = wait;
    return r;
  }
};

enum class Transport { Http, Https };

class TestServer {
 public:
  // Listens on 127.0.0.1 on a free port at once. Https uses a self-signed certificate made
  // for this run, which no system trust store holds.
  explicit TestServer(Transport transport = Transport::Http);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:<port>" (or https), without a trailing "/".
  std::string base_url() const;

  // The next `times` requests with this method and path (query not compared) get `reply`.
  void script(std::string method, std::string path, ScriptedReply reply, int times = 1);

  // Every request received so far, in order of arrival.
  std::vector<RecordedRequest> requests() const;
  // Those with this method and path (query not compared, unless `path` holds one).
  std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view path) const;
  // Waits (without sleeping in steps) until `count` requests with this method and path (query not
  // compared) have arrived; false at the deadline.
  bool wait_for_requests(std::string_view method, std::string_view path, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // ---- The server's own state --------------------------------------------------------------
  // A control that names an account or ticket the server does not have throws
  // std::invalid_argument.
  // Adds an e-mail account; returns its player id.
  std::string add_account(const std::string& email, const std::string& password,
                          const std::string& display_name, bool show_on_leaderboard = true);
  // A fresh session token for the account (as a sign-in would give).
  std::string issue_token(const std::string& email);
  // Which sign-in methods GET /v1/auth/providers offers (all three by default).
  void set_providers(bool email, bool google, bool facebook);
  // Browser sign-in: the "expires_in" that the next start replies carry (a JSON text, e.g. "0",
  // "90.5", "-5"; default "600").
  void set_oauth_expires_in(std::string json_number);
  // The ticket of the latest browser sign-in start, or empty.
  std::string last_ticket() const;
  // The ticket's next polls answer "ready" with a session of this account (made when missing).
  void make_ticket_ready(const std::string& ticket, const std::string& email);
  // The ticket's next polls answer "failed", with "error" when a text is given.
  void fail_ticket(const std::string& ticket, std::optional<std::string> error);
  // The account's merged records as the server holds them (JSON text; "null" when none). A sync
  // max-merges the sent history and goal log into these and is answered with the merged
  // records; one whose "goals" is null (goal sync off on that computer) leaves the stored goals
  // alone and is answered with "goals": null.
  std::string synced_history(const std::string& email) const;
  std::string synced_goals(const std::string& email) const;

  // The account's player id (as the board and profiles name it).
  std::string player_id(const std::string& email) const;
  // The account as GET /v1/me reports it (JSON text).
  std::string account_json(const std::string& email) const;
  // Focus on a day, added to the account's synced history as if `device` had synced it.
  void add_focus(const std::string& email, const std::string& device,
                 std::chrono::year_month_day day, std::uint32_t sessions, std::uint32_t minutes);
  // One heart from one account to another on a day, as POST /v1/hearts gives it.
  void give_heart(const std::string& from_email, const std::string& to_email,
                  std::chrono::year_month_day day);
  std::uint32_t hearts_received(const std::string& email, std::chrono::year_month_day day) const;
  // Makes these bytes the account's picture; returns its new picture path, which GET serves.
  std::string set_avatar(const std::string& email, std::string png);
  // Serves these bytes (as image/png) at a path below the base URL.
  void set_picture(const std::string& path, std::string bytes);
  void set_bio(const std::string& email, const std::string& bio);

  // The PEM file of the certificate an Https server presents, for a client told to trust
  // exactly it; empty for Http.
  std::string certificate_file() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill::test
