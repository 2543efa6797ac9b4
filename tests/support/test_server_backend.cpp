/*
 * Answers the test server's HTTP requests from state held in memory: accounts, session tokens,
 * browser sign-in tickets, hearts and pictures. A request enters at answer, which splits off the
 * query, picks a handler by path and method and, where an account is required, resolves the bearer
 * token first. Handlers check the whole body before they change anything and return a status, a
 * body and a content type. The controls at the end change or read the same state directly, so
 * their effects show in the next reply; where a handler turns bad input into an error reply, a
 * control throws.
 */
#include "support/test_server_backend.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "records/day_key.h"
#include "records/json_value.h"

namespace quill::test {
namespace {

using nlohmann::json;

// Sent with 401 both for a missing or unknown token and for one that a sign-out or an account
// deletion has removed; the reply does not tell these apart.
constexpr const char* kSessionEnded = "Your session has ended. Sign in again.";
constexpr const char* kNoPlayer = "No such player.";
// Deeper request bodies are refused before they are parsed.
constexpr int kMaxBodyDepth = 64;
// Counted in characters, not bytes, and after trimming. A value exactly at the limit is accepted.
constexpr std::size_t kMaxNameChars = 64;
constexpr std::size_t kMaxBioChars = 280;
// 524288 bytes; a picture of exactly this size still passes.
constexpr std::size_t kMaxAvatarBytes = 512 * 1024;
// Rows of the board that are listed; the rest only count in "players".
constexpr std::size_t kBoardRows = 100;

// Compact JSON on one line. The replace handler puts U+FFFD in place of invalid UTF-8, where the
// library's default handler would throw; text from a test or a request can thus be echoed whatever
// bytes it holds.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

HttpReply json_reply(int status, const json& value) {
  return {status, dump(value), "application/json"};
}

// The one shape of JSON error replies: an object whose "error" holds the text. Only unknown paths,
// pictures and sign-in pages are answered with an HTML 404 instead.
HttpReply error_reply(int status, std::string message) {
  return json_reply(status, json{{"error", std::move(message)}});
}

HttpReply html_reply(int status, std::string title) {
  return {status,
          "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title +
              "</h1></body></html>\n",
          "text/html; charset=utf-8"};
}

HttpReply not_found() {
  return html_reply(404, "404 Not Found");
}

HttpReply method_not_allowed() {
  return error_reply(405, "Method not allowed.");
}

// An absent text becomes an explicit JSON null, so the key is present in the reply either way.
json optional_text(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

// Strips spaces, tabs and line ends from both ends and leaves inner ones alone. Text made only of
// these gives an empty string, which callers test for to refuse blank names.
std::string trim(std::string_view s) {
  const char* ws = " \t\r\n";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

// Trimmed and in ASCII lower case: how e-mail addresses and media types are compared.
std::string folded(std::string_view text) {
  std::string key = trim(text);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return key;
}

// Counts the bytes that do not continue a character, which in UTF-8 have the form 10xxxxxx. "é" is
// two bytes, C3 A9, and counts once because A9 is skipped.
std::size_t utf8_chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The request body as a JSON object, or nothing.
std::optional<json> body_object(const RecordedRequest& r) {
  // The depth is measured on the raw text before the parser builds nested values from it. A depth
  // of 64 passes, 65 is refused.
  if (quill::json::nesting_depth(r.body) > static_cast<std::size_t>(kMaxBodyDepth)) {
    return std::nullopt;
  }
  // The false turns off parse exceptions: malformed text, an empty body included, comes back as a
  // discarded value and ends up as the same "nothing" as a valid array or number.
  json value = json::parse(r.body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

HttpReply bad_body() {
  return error_reply(400, "The request body must be a JSON object.");
}

// Tells a missing key (null pointer) from a key whose value is JSON null (pointer to a null
// value); sync and patch_me treat the two differently or alike as they need. The pointer refers
// into the object, which must outlive it.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing key and a value of another type both give nothing, so callers report them with one
// message. An empty string is still a text and needs its own check.
std::optional<std::string> text_member(const json& object, const char* key) {
  const json* v = member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Turns each %XX into one byte, with hex digits in either case: "a%2Fb" gives "a/b". A "+" stays a
// "+". One bad escape makes the whole text unreadable rather than being copied through.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Both digits must lie inside the text. For "%41" at i = 0, 2 is below the size 3 and it
    // decodes to "A"; for "%4", 2 equals the size and the result is nothing.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop's own step then moves past the last of them.
    i += 2;
  }
  return out;
}

// Takes the first pair with this key and ignores later duplicates. Keys are compared as sent, only
// the value is decoded. In "x=1&day=2024-05-01" the key "day" gives "2024-05-01"; a bare "day"
// gives an empty text, not nothing.
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) != key) continue;
    return percent_decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace

// The base URL is needed for the sign-in link in oauth_start. The nonce is eight hex digits drawn
// once per backend and becomes part of tokens and tickets, which keeps those of one server apart
// from another's even though both count from the same start.
Backend::Backend(std::string base_url) : base_url_(std::move(base_url)) {
  std::random_device random;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(random()));
  nonce_ = buf;
}

// ---- Lookups -----------------------------------------------------------------------------

Backend::Account* Backend::find_email(const std::string& email) {
  // Both sides are folded at each comparison because accounts keep the address as it was written.
  // This is a walk over the accounts, which are keyed by player id.
  const std::string key = folded(email);
  for (auto& [id, a] : accounts_) {
    if (folded(a.email) == key) return &a;
  }
  return nullptr;
}

const Backend::Account* Backend::find_email(const std::string& email) const {
  // The lookup itself changes nothing, so the const overload borrows the other one and hands its
  // result back as const.
  return const_cast<Backend*>(this)->find_email(email);
}

// For the controls, where an unknown address is a mistake in the test and throws. Request handlers
// use the find functions and answer with an error reply.
Backend::Account& Backend::account(const std::string& email) {
  Account* a = find_email(email);
  if (a == nullptr) throw std::invalid_argument("the test server has no account " + email);
  return *a;
}

const Backend::Account& Backend::account(const std::string& email) const {
  return const_cast<Backend*>(this)->account(email);
}

Backend::Account* Backend::find_id(const std::string& id) {
  auto it = accounts_.find(id);
  return it == accounts_.end() ? nullptr : &it->second;
}

// Maps the request's bearer token to its account, or null when the header is absent, has another
// scheme, or names an unknown token. The scheme must be spelled exactly "Bearer " with one space.
Backend::Account* Backend::session(const RecordedRequest& request) {
  auto auth = request.header("Authorization");
  if (!auth || auth->rfind("Bearer ", 0) != 0) return nullptr;
  // 7 is the length of "Bearer "; the rest is the token. sign_out cuts the header the same way and
  // must stay in step with this.
  auto it = tokens_.find(auth->substr(7));
  return it == tokens_.end() ? nullptr : find_id(it->second);
}

// Adds a session without ending earlier ones, so an account can hold several tokens at once. The
// serial is shared with player ids, tickets and picture paths: if the first account is "player-1",
// its first token ends in "-2".
std::string Backend::new_token(const Account& a) {
  std::string token = "tok-" + nonce_ + "-" + std::to_string(++serial_);
  tokens_[token] = a.id;
  return token;
}

// A new serial makes each path new, even for the same account, so a replaced picture never reuses
// the address of the old one.
std::string Backend::new_picture_path(const Account& a) {
  return "/pictures/" + a.id + "-" + std::to_string(++serial_) + ".png";
}

// Adds up the hearts of one receiver on one day over all senders. The keys are (day, from, to):
// two hearts from one player and one from another give 3.
std::uint32_t Backend::received(const std::string& id, const std::string& day) const {
  std::uint32_t n = 0;
  for (const auto& [key, count] : hearts_) {
    if (std::get<0>(key) == day && std::get<2>(key) == id) n += count;
  }
  return n;
}

namespace {

// The Account record that sign-ins and the /v1/me endpoints send.
json account_value(const auto& a) {
  return json{{"display_name", a.display_name},
              {"email", a.email.empty() ? json(nullptr) : json(a.email)},
              {"provider", a.provider},
              {"show_on_leaderboard", a.show_on_leaderboard},
              {"avatar", optional_text(a.avatar)},
              {"bio", a.bio}};
}

}  // namespace

// ---- Routing -----------------------------------------------------------------------------

HttpReply Backend::answer(const RecordedRequest& r) {
  // Without a "?" the position is npos, and substr then takes the whole path. The query is a view
  // into r.path, which outlives this call.
  const auto q = r.path.find('?');
  const std::string path = r.path.substr(0, q);
  const std::string_view query =
      q == std::string::npos ? std::string_view{} : std::string_view(r.path).substr(q + 1);
  const std::string& m = r.method;
  // Runs a handler only with a resolved account and answers 401 otherwise. The routes check the
  // method first, so a wrong method gives 405 even without a token.
  auto signed_in = [&](auto&& handler) -> HttpReply {
    Account* me = session(r);
    if (me == nullptr) return error_reply(401, kSessionEnded);
    return handler(*me);
  };

  if (path == "/v1/auth/email/signup") return m == "POST" ? sign_up(r) : method_not_allowed();
  if (path == "/v1/auth/email/login") return m == "POST" ? log_in(r) : method_not_allowed();
  if (path == "/v1/auth/oauth/start") return m == "POST" ? oauth_start(r) : method_not_allowed();
  if (path == "/v1/auth/oauth/poll") return m == "POST" ? oauth_poll(r) : method_not_allowed();
  if (path == "/v1/auth/providers") return m == "GET" ? providers() : method_not_allowed();
  if (path == "/v1/auth/signout") {
    if (m != "POST") return method_not_allowed();
    return signed_in([&](Account& me) { return sign_out(me, r); });
  }
  if (path == "/v1/me") {
    if (m == "GET") {
      return signed_in([&](Account& me) { return json_reply(200, account_value(me)); });
    }
    if (m == "PATCH") return signed_in([&](Account& me) { return patch_me(me, r); });
    if (m == "DELETE") return signed_in([&](Account& me) { return delete_account(me); });
    return method_not_allowed();
  }
  if (path == "/v1/me/avatar") {
    if (m == "PUT") return signed_in([&](Account& me) { return put_avatar(me, r); });
    if (m == "DELETE") return signed_in([&](Account& me) { return delete_avatar(me); });
    return method_not_allowed();
  }
  if (path == "/v1/sync") {
    if (m != "POST") return method_not_allowed();
    return signed_in([&](Account& me) { return sync(me, r); });
  }
  if (path == "/v1/leaderboard") return m == "GET" ? leaderboard(r, query) : method_not_allowed();
  if (path == "/v1/hearts") {
    if (m != "POST") return method_not_allowed();
    return signed_in([&](Account& me) { return heart(me, r); });
  }
  constexpr std::string_view kPlayers = "/v1/players/";
  // The size check makes the bare prefix "/v1/players/" fall through to the 404 page instead of
  // asking for a player with an empty id.
  if (path.starts_with(kPlayers) && path.size() > kPlayers.size()) {
    if (m != "GET") return method_not_allowed();
    return signed_in(
        [&](Account& me) { return player(me, std::string_view(path).substr(kPlayers.size())); });
  }
  if (path.starts_with("/pictures/") && m == "GET") return picture(path);
  // 8 is the length of "/signin/"; what follows is the ticket that oauth_start put into the link.
  if (path.starts_with("/signin/") && m == "GET") return sign_in_page(path.substr(8));
  return not_found();
}

// ---- Sign-in -----------------------------------------------------------------------------

HttpReply Backend::sign_up(const RecordedRequest& r) {
  if (!email_) return error_reply(403, "E-mail sign-in is not offered.");
  auto body = body_object(r);
  if (!body) return bad_body();
  auto name = text_member(*body, "display_name");
  auto email = text_member(*body, "email");
  auto password = text_member(*body, "password");
  if (!name || !email || !password) {
    return error_reply(400, "Enter an e-mail address, a password and a leaderboard name.");
  }
  // The only test of the address's form is that it holds an "@". The password is taken as sent,
  // without trimming.
  if (trim(*email).find('@') == std::string::npos) {
    return error_reply(400, "Enter a valid e-mail address.");
  }
  if (password->empty()) return error_reply(400, "Choose a password.");
  const std::string display = trim(*name);
  if (display.empty()) return error_reply(400, "Choose a leaderboard name.");
  if (utf8_chars(display) > kMaxNameChars) return error_reply(400, "That name is too long.");
  // The duplicate check must come before add_account, which throws for an address already in use;
  // here that has to be a 409 reply.
  if (find_email(*email) != nullptr) {
    return error_reply(409, "An account with this e-mail already exists.");
  }
  // add_account returns the new player id, so the index finds the entry just made and does not
  // create another.
  Account& a = accounts_[add_account(trim(*email), *password, display, true)];
  return json_reply(200, json{{"token", new_token(a)}, {"user", account_value(a)}});
}

HttpReply Backend::log_in(const RecordedRequest& r) {
  if (!email_) return error_reply(403, "E-mail sign-in is not offered.");
  auto body = body_object(r);
  if (!body) return bad_body();
  auto email = text_member(*body, "email");
  auto password = text_member(*body, "password");
  if (!email || !password) return error_reply(400, "Enter your e-mail address and password.");
  Account* a = find_email(*email);
  // An account made by make_ticket_ready has an empty password; the empty check keeps an empty
  // password in the request from matching it. All three cases get the same reply.
  if (a == nullptr || a->password.empty() || a->password != *password) {
    return error_reply(401, "Wrong e-mail or password.");
  }
  return json_reply(200, json{{"token", new_token(*a)}, {"user", account_value(*a)}});
}

HttpReply Backend::oauth_start(const RecordedRequest& r) {
  auto body = body_object(r);
  if (!body) return bad_body();
  auto provider = text_member(*body, "provider");
  const bool offered =
      provider && ((*provider == "google" && google_) || (*provider == "facebook" && facebook_));
  if (!offered) return error_reply(400, "This sign-in method is not offered.");
  // The ticket starts in its default state and changes only through make_ticket_ready or
  // fail_ticket; opening the sign-in page leaves it as it is.
  const std::string ticket = "ticket-" + nonce_ + "-" + std::to_string(++serial_);
  tickets_[ticket].provider = *provider;
  last_ticket_ = ticket;
  // "expires_in" goes out as the test set it, whatever JSON number that is; the keys stand in
  // ascending order like every other reply's.
  json rest{{"ticket", ticket}, {"url", base_url_ + "/signin/" + ticket}};
  // The number is joined in as text so that "90.5" or "-5" goes out exactly as set. substr(1)
  // drops the opening brace of the dumped rest, which gives {"expires_in":600,"ticket":...} with
  // the default.
  return {200, "{\"expires_in\":" + expires_in_ + "," + dump(rest).substr(1), "application/json"};
}

// Reads the ticket without using it up, so repeated polls get the same answer until a control or
// the end of its session changes it. An unknown ticket is a 200 with status "failed", not an HTTP
// error.
HttpReply Backend::oauth_poll(const RecordedRequest& r) {
  auto body = body_object(r);
  if (!body) return bad_body();
  auto ticket = text_member(*body, "ticket");
  if (!ticket) return error_reply(400, "Say which sign-in to look at.");
  auto it = tickets_.find(*ticket);
  if (it == tickets_.end()) {
    return json_reply(200, json{{"status", "failed"}, {"error", "This sign-in has expired."}});
  }
  const Ticket& t = it->second;
  switch (t.state) {
    case Ticket::State::Pending:
      return json_reply(200, json{{"status", "pending"}});
    case Ticket::State::Failed: {
      json reply{{"status", "failed"}};
      // Without a text the "error" key is left out altogether, not sent as null.
      if (t.error) reply["error"] = *t.error;
      return json_reply(200, reply);
    }
    case Ticket::State::Ready: {
      Account* a = find_email(t.email);
      // The session may have ended since the ticket became ready, by a sign-out with its token or
      // by deleting the account. The ticket then counts as expired, so a dead token is not handed
      // out.
      if (a == nullptr || !tokens_.contains(t.token)) {
        return json_reply(200, json{{"status", "failed"}, {"error", "This sign-in has expired."}});
      }
      return json_reply(200,
                        json{{"status", "ready"}, {"token", t.token}, {"user", account_value(*a)}});
    }
  }
  return json_reply(200, json{{"status", "pending"}});
}

HttpReply Backend::sign_out(Account&, const RecordedRequest& r) {
  // The header can be dereferenced without a check because this runs only after session has found
  // a token in it. Other sessions of the account stay valid.
  tokens_.erase(r.header("Authorization")->substr(7));
  return json_reply(200, json::object());
}

HttpReply Backend::delete_account(Account& me) {
  // The id is copied because erasing the account destroys the object that me refers to. Tokens and
  // picture go first, while me can still be read; hearts stay stored, and player skips receivers
  // that no longer exist.
  const std::string id = me.id;
  std::erase_if(tokens_, [&](const auto& t) { return t.second == id; });
  if (me.avatar) pictures_.erase(*me.avatar);
  accounts_.erase(id);
  return json_reply(200, json::object());
}

HttpReply Backend::providers() const {
  return json_reply(200, json{{"email", email_}, {"google", google_}, {"facebook", facebook_}});
}

// ---- Sync --------------------------------------------------------------------------------

// The server max-merges what each device sends into the one history (and goal log) it keeps
// per account, and answers with the merged records. A client that sends "goals": null has goal
// sync off: its stored goals stay as they are and it gets "goals": null back, so that goals are
// neither taken from nor pushed to a computer that does not share them.
HttpReply Backend::sync(Account& me, const RecordedRequest& r) {
  auto body = body_object(r);
  if (!body) return bad_body();
  const json* history_value = member(*body, "history");
  auto history = history_from_value(history_value != nullptr ? *history_value : json(nullptr));
  if (!history) return error_reply(400, "The history could not be read: " + history.error());
  std::optional<GoalLog> goals;
  // A missing "goals" is treated like null. Goals are read before anything is merged, so a request
  // with unreadable goals leaves the stored history unchanged too.
  if (const json* g = member(*body, "goals"); g != nullptr && !g->is_null()) {
    auto read = goal_log_from_value(*g);
    if (!read) return error_reply(400, "The goals could not be read: " + read.error());
    goals = std::move(*read);
  }
  if (!me.history) me.history.emplace();
  merge_history(*me.history, *history);
  // "goals" starts as null and is filled in only when the request sent some, even if the account
  // has goals stored.
  json reply{{"history", history_to_value(*me.history)}, {"goals", nullptr}};
  if (goals) {
    if (!me.goals) me.goals.emplace();
    merge_goals(*me.goals, *goals);
    reply["goals"] = goal_log_to_value(*me.goals);
  }
  return json_reply(200, reply);
}

// ---- Board, hearts, players --------------------------------------------------------------

HttpReply Backend::leaderboard(const RecordedRequest& r, std::string_view query) {
  Account* viewer = nullptr;
  // The board can be read without signing in, but a header that is sent must be valid: a stale
  // token gives 401 rather than the anonymous view.
  if (r.header("Authorization")) {
    viewer = session(r);
    if (viewer == nullptr) return error_reply(401, kSessionEnded);
  }
  auto day_text = query_value(query, "day");
  // A missing day, an undecodable one and one that does not parse all end in the same 400. The key
  // is then rebuilt from the parsed day, since hearts are stored under that form.
  std::optional<Day> day = day_text ? parse_day_key(*day_text) : std::nullopt;
  if (!day) return error_reply(400, "Ask for a day written YYYY-MM-DD.");
  const std::string key = day_key(*day);

  struct Row {
    const Account* account;
    Totals totals;
    std::uint32_t rank = 0;
  };
  std::vector<Row> rows;
  for (const auto& [id, a] : accounts_) {
    if (!a.show_on_leaderboard || !a.history) continue;
    Totals t = day_totals(*a.history, *day);
    if (t.minutes > 0 || t.sessions > 0) rows.push_back({&a, t});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    // Minutes and sessions are compared with x and y swapped and so run from high to low; name and
    // id run from low to high. The id settles rows that are otherwise equal, which keeps the order
    // repeatable.
    return std::tie(y.totals.minutes, y.totals.sessions, x.account->display_name, x.account->id) <
           std::tie(x.totals.minutes, x.totals.sessions, y.account->display_name, y.account->id);
  });
  // Players with the same minutes share a place; the next place counts them all.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Sessions order players within a place but do not split it. Minutes of 50, 50 and 30 give the
    // places 1, 1 and 3.
    const bool tie = i > 0 && rows[i].totals.minutes == rows[i - 1].totals.minutes;
    rows[i].rank = tie ? rows[i - 1].rank : static_cast<std::uint32_t>(i + 1);
  }
  auto entry = [&](const Account& a, std::optional<std::uint32_t> rank, Totals t) {
    // True when the viewer gave this player at least one heart on the board's day; without a
    // viewer it is false.
    const bool hearted = viewer != nullptr && hearts_.contains({key, viewer->id, a.id});
    return json{{"rank", rank ? json(*rank) : json(nullptr)},
                {"name", a.display_name},
                {"minutes", t.minutes},
                {"sessions", t.sessions},
                {"you", viewer != nullptr && viewer->id == a.id},
                {"avatar", optional_text(a.avatar)},
                {"id", a.id},
                {"hearts", received(a.id, key)},
                {"hearted", hearted}};
  };
  json entries = json::array();
  json you = nullptr;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (i < kBoardRows) entries.push_back(entry(*row.account, row.rank, row.totals));
    // Looks at all rows, not just the listed ones, so a viewer at row 150 still gets a place in
    // "you" while missing from "entries".
    if (viewer == row.account) you = entry(*row.account, row.rank, row.totals);
  }
  // The caller's own row even when it is not listed (hidden, or no focus that day): no place.
  if (viewer != nullptr && you.is_null()) {
    you = entry(*viewer, std::nullopt,
                viewer->history ? day_totals(*viewer->history, *day) : Totals{});
  }
  return json_reply(200, json{{"day", key},
                              {"entries", entries},
                              {"you", you},
                              {"players", static_cast<std::uint32_t>(rows.size())}});
}

HttpReply Backend::heart(Account& me, const RecordedRequest& r) {
  auto body = body_object(r);
  if (!body) return bad_body();
  auto day_text = text_member(*body, "day");
  auto to = text_member(*body, "to");
  std::optional<Day> day = day_text ? parse_day_key(*day_text) : std::nullopt;
  if (!day || !to) return error_reply(400, "Say which day and which player.");
  if (find_id(*to) == nullptr) return error_reply(404, kNoPlayer);
  if (*to == me.id) return error_reply(400, "You cannot send yourself a heart.");
  const std::string key = day_key(*day);
  // A new key starts at 0, and each further heart to the same player on the same day adds one. The
  // reply's "hearts" is the receiver's total for the day from all senders.
  ++hearts_[{key, me.id, *to}];
  return json_reply(200, json{{"hearts", received(*to, key)}, {"hearted", true}});
}

HttpReply Backend::player(Account& me, std::string_view segment) {
  // The slash test is made on the raw segment, before decoding, so "a/b" is refused while "a%2Fb"
  // is looked up as an id. A bad escape also ends as an unknown player.
  auto id = segment.find('/') == std::string_view::npos ? percent_decode(segment) : std::nullopt;
  const Account* p = id ? find_id(*id) : nullptr;
  if (p == nullptr) return error_reply(404, kNoPlayer);
  // The hearts the player gave, newest day first, the most hearts first within a day.
  std::map<std::string, std::vector<std::pair<const Account*, std::uint32_t>>, std::greater<>>
      by_day;
  for (const auto& [key, count] : hearts_) {
    const auto& [day, from, to] = key;
    if (from != p->id) continue;
    if (const Account* receiver = find_id(to)) by_day[day].emplace_back(receiver, count);
  }
  json days = json::array();
  for (auto& [day, sent] : by_day) {
    std::sort(sent.begin(), sent.end(), [](const auto& x, const auto& y) {
      // The counts are swapped between the sides and the names are not: higher counts come first,
      // and equal counts are ordered by name from A on.
      return std::tie(y.second, x.first->display_name) < std::tie(x.second, y.first->display_name);
    });
    json list = json::array();
    for (const auto& [receiver, count] : sent) {
      list.push_back(json{{"id", receiver->id},
                          {"name", receiver->display_name},
                          {"avatar", optional_text(receiver->avatar)},
                          {"count", count}});
    }
    days.push_back(json{{"day", day}, {"sent", list}});
  }
  return json_reply(200, json{{"id", p->id},
                              {"name", p->display_name},
                              {"avatar", optional_text(p->avatar)},
                              {"bio", p->bio},
                              {"you", p->id == me.id},
                              {"days", days}});
}

// ---- Profile and pictures ----------------------------------------------------------------

HttpReply Backend::patch_me(Account& me, const RecordedRequest& r) {
  auto body = body_object(r);
  if (!body) return bad_body();
  // New values are collected here and written only once every member has passed its check, so a
  // request with a good name and a bad bio changes nothing. Absent members stay unset and keep
  // their stored value; a null is refused as the wrong type.
  std::optional<std::string> name, bio;
  std::optional<bool> show;
  if (const json* v = member(*body, "display_name")) {
    if (!v->is_string()) return error_reply(400, "The leaderboard name must be a text.");
    name = trim(v->get<std::string>());
    if (name->empty()) return error_reply(400, "Choose a leaderboard name.");
    if (utf8_chars(*name) > kMaxNameChars) return error_reply(400, "That name is too long.");
  }
  if (const json* v = member(*body, "show_on_leaderboard")) {
    if (!v->is_boolean()) return error_reply(400, "show_on_leaderboard must be true or false.");
    show = v->get<bool>();
  }
  if (const json* v = member(*body, "bio")) {
    if (!v->is_string()) return error_reply(400, "The bio must be a text.");
    // Unlike the name, a bio may be empty after trimming, which is how it is cleared.
    bio = trim(v->get<std::string>());
    if (utf8_chars(*bio) > kMaxBioChars) {
      return error_reply(400, "A bio can have at most 280 characters.");
    }
  }
  if (name) me.display_name = *name;
  if (show) me.show_on_leaderboard = *show;
  if (bio) me.bio = *bio;
  return json_reply(200, account_value(me));
}

HttpReply Backend::put_avatar(Account& me, const RecordedRequest& r) {
  const std::string content_type = r.header("Content-Type").value_or("");
  // Parameters after ";" are cut off before comparing, so "Image/PNG; q=1" counts as image/png. A
  // missing header gives an empty type and a 415.
  const std::string type = folded(content_type.substr(0, content_type.find(';')));
  if (type != "image/png") return error_reply(415, "Send the picture as image/png.");
  if (r.body.size() > kMaxAvatarBytes) return error_reply(413, "That picture is too big.");
  // The eight bytes every PNG file begins with. Nothing after them is examined, so a test can send
  // this signature with arbitrary bytes behind it.
  if (!r.body.starts_with("\x89PNG\r\n\x1a\n"))
    return error_reply(400, "That is not a PNG picture.");
  set_avatar(me.email, r.body);
  return json_reply(200, account_value(me));
}

HttpReply Backend::delete_avatar(Account& me) {
  // The stored bytes are removed while the path is still known. Without a picture this does
  // nothing and still answers 200.
  if (me.avatar) pictures_.erase(*me.avatar);
  me.avatar.reset();
  return json_reply(200, account_value(me));
}

HttpReply Backend::picture(const std::string& path) const {
  auto it = pictures_.find(path);
  if (it == pictures_.end()) return not_found();
  return {200, it->second, "image/png"};
}

HttpReply Backend::sign_in_page(const std::string& ticket) const {
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return not_found();
  return html_reply(200, "Sign in with " + it->second.provider);
}

// ---- Controls ----------------------------------------------------------------------------

std::string Backend::add_account(const std::string& email, const std::string& password,
                                 const std::string& display_name, bool show_on_leaderboard) {
  if (find_email(email) != nullptr) {
    throw std::invalid_argument("the test server has an account " + email + " already");
  }
  // The id comes from the shared serial, not from a count of accounts, so the ids of two accounts
  // can have gaps between them and an id is not given out again after a deletion.
  const std::string id = "player-" + std::to_string(++serial_);
  Account& a = accounts_[id];
  a.id = id;
  a.email = email;
  a.password = password;
  a.provider = "email";
  a.display_name = display_name;
  a.show_on_leaderboard = show_on_leaderboard;
  return id;
}

std::string Backend::issue_token(const std::string& email) {
  return new_token(account(email));
}

void Backend::set_providers(bool email, bool google, bool facebook) {
  email_ = email;
  google_ = google;
  facebook_ = facebook;
}

void Backend::set_oauth_expires_in(std::string json_number) {
  // Kept as text and pasted unchecked into later start replies, so it must be a valid JSON number
  // for those replies to parse.
  expires_in_ = std::move(json_number);
}

void Backend::make_ticket_ready(const std::string& ticket, const std::string& email) {
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) throw std::invalid_argument("the test server has no ticket " + ticket);
  Ticket& t = it->second;
  Account* a = find_email(email);
  if (a == nullptr) {
    a = &accounts_[add_account(email, "", email.substr(0, email.find('@')), true)];
    a->provider = t.provider;
  }
  t.state = Ticket::State::Ready;
  t.email = email;
  // The token is issued now, not at the poll, so every later poll returns this same one. Calling
  // this again for the ticket replaces it with a new token and leaves the earlier one valid.
  t.token = new_token(*a);
}

void Backend::fail_ticket(const std::string& ticket, std::optional<std::string> error) {
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) throw std::invalid_argument("the test server has no ticket " + ticket);
  it->second.state = Ticket::State::Failed;
  it->second.error = std::move(error);
}

std::string Backend::synced_history(const std::string& email) const {
  const Account& a = account(email);
  return a.history ? dump(history_to_value(*a.history)) : "null";
}

std::string Backend::synced_goals(const std::string& email) const {
  const Account& a = account(email);
  return a.goals ? dump(goal_log_to_value(*a.goals)) : "null";
}

std::string Backend::player_id(const std::string& email) const {
  return account(email).id;
}

std::string Backend::account_json(const std::string& email) const {
  return dump(account_value(account(email)));
}

// Adds to what the device already has on that day, whereas sync takes the maximum. Two calls with
// 1 session and 25 minutes leave 2 sessions and 50 minutes.
void Backend::add_focus(const std::string& email, const std::string& device, Day day,
                        std::uint32_t sessions, std::uint32_t minutes) {
  Account& a = account(email);
  if (!a.history) a.history.emplace();
  DayStat& stat = a.history->days[day][device];
  stat.sessions += sessions;
  stat.minutes += minutes;
}

void Backend::give_heart(const std::string& from_email, const std::string& to_email, Day day) {
  // Writes the same key as the heart endpoint but without its check for hearts to oneself. An
  // unknown address on either side throws.
  ++hearts_[{day_key(day), account(from_email).id, account(to_email).id}];
}

std::uint32_t Backend::hearts_received(const std::string& email, Day day) const {
  return received(account(email).id, day_key(day));
}

std::string Backend::set_avatar(const std::string& email, std::string png) {
  Account& a = account(email);
  // The old picture is dropped before the new path overwrites the only record of where it was; its
  // old address then answers 404.
  if (a.avatar) pictures_.erase(*a.avatar);
  a.avatar = new_picture_path(a);
  pictures_[*a.avatar] = std::move(png);
  return *a.avatar;
}

void Backend::set_picture(const std::string& path, std::string bytes) {
  // Replaces whatever is stored at the path, without linking it to an account.
  pictures_[path] = std::move(bytes);
}

void Backend::set_bio(const std::string& email, const std::string& bio) {
  // Stored as given: the trimming and length limit of patch_me do not apply here, so a test can
  // set up a bio that a client could not send.
  account(email).bio = bio;
}

}  // namespace quill::test
