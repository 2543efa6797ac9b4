// E-mail and browser sign-in, sign-out and account deletion, through the dispatcher's threads and
// the stand-in server.
#include "api/sign_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client_fixture.h"
#include "core/request_queue.h"
#include "core/worker.h"
#include "platform/credential_store.h"
#include "protocol/base_url.h"

namespace quill::test {
namespace {

using SignInTest = ClientTest;

TEST(SignInLifetime, NonNegativeIntegersUpToADayElseTenMinutes) {
  struct Case {
    const char* reply;
    std::chrono::seconds lifetime;
  };
  // Whole numbers from 0 to 86400 are taken as they are and larger ones become 86400, even the
  // largest 64-bit unsigned value, which signed seconds could not hold. Fractions, negative
  // numbers, texts, null, a missing member and a reply that is no object give 600 s.
  const std::vector<Case> cases{
      {R"({"expires_in": 0})", 0s},
      {R"({"expires_in": 90})", 90s},
      {R"({"expires_in": 86400})", 86400s},
      // A huge value is bounded, so that now plus it stays on the clock.
      {R"({"expires_in": 86401})", 86400s},
      {R"({"expires_in": 18446744073709551615})", 86400s},
      {R"({"expires_in": 90.5})", 600s},
      {R"({"expires_in": 1e300})", 600s},
      {R"({"expires_in": -5})", 600s},
      {R"({"expires_in": "60"})", 600s},
      {R"({"expires_in": null})", 600s},
      {R"({})", 600s},
      {R"([30])", 600s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign_in_lifetime(nlohmann::json::parse(c.reply)), c.lifetime) << c.reply;
  }
}

// ---- E-mail sign-in, end to end through the worker loop ------------------------------------

struct EmailCase {
  // Also becomes the last part of the test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  // Chooses the request, its path and the expected body, and whether the account must exist
  // beforehand.
  bool sign_up;
};
// Without this, GoogleTest would describe the parameter by its raw bytes.
void PrintTo(const EmailCase& c, std::ostream* out) {
  *out << c.name;
}

// Joins the client fixture, which supplies the shared state, the server, the window and the home
// directory, with the parameter that GetParam() returns.
class EmailSignInTest : public ClientTest, public ::testing::WithParamInterface<EmailCase> {};

// Follows one sign-in all the way: a queued request, the worker loop, the server, the sync that
// comes after it, and finally what is left in the state, on disk and in the keyring.
TEST_P(EmailSignInTest, EndsSignedInWithTheTokenInTheKeyringAndSyncs) {
  const std::string email = "ada@example.org";
  // Logging in needs an account that exists already, whereas signing up has to create it.
  if (!GetParam().sign_up) server.add_account(email, "secret", "Ada");
  {
    // The lock is held only inside these braces, so it is free again when the worker starts and
    // needs the state.
    auto state = shared.lock();
    // The checks on config.json further down depend on this being set.
    state->persist = true;
    state->config.account.sync_goals = true;
    state->config.account.show_on_leaderboard = false;
    if (GetParam().sign_up) {
      enqueue_request(*state, request::EmailSignUp{email, "secret", "Ada"});
    } else {
      enqueue_request(*state, request::EmailLogIn{email, "secret"});
    }
  }
  // The request is already in the queue when the loop starts. The wait below is for the sync, the
  // last step of the chain, so the sign-in is complete by then.
  spawn_worker(shared, online_worker_hooks(window, kTestTiming));

  // The sign-in queues a sync, which the loop dispatches and which the server answers.
  ASSERT_TRUE(wait_until(
      shared, [](const AppState& s) { return s.sync_status.kind == RequestStatus::Kind::Done; }));
  std::string token;
  {
    auto state = shared.lock();
    const AccountConfig& account = state->config.account;
    // Copied out so that the later checks can use the token without holding the lock.
    token = account.token;
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(account.server, server.base_url());
    EXPECT_EQ(account.display_name, "Ada");
    EXPECT_EQ(account.email, email);
    EXPECT_TRUE(account.sync_goals);  // kept from before
    EXPECT_TRUE(account.last_sync);   // the sync that followed
    // A finished sign-in leaves no message behind: the status returns to idle.
    EXPECT_EQ(state->sign_in_status, RequestStatus::idle());
    EXPECT_EQ(state->session_generation, 1u);
  }
  const char* path = GetParam().sign_up ? "/v1/auth/email/signup" : "/v1/auth/email/login";
  const auto sent = server.requests_to("POST", path);
  ASSERT_EQ(sent.size(), 1u);
  // There is no session yet, so the sign-in itself goes out without a token; the sync below
  // carries the new one.
  EXPECT_FALSE(sent[0].header("Authorization"));
  // The keys are in ascending order, and the display name goes along only when signing up.
  EXPECT_EQ(sent[0].body,
            GetParam().sign_up
                ? R"({"display_name":"Ada","email":"ada@example.org","password":"secret"})"
                : R"({"email":"ada@example.org","password":"secret"})");
  const auto syncs = server.requests_to("POST", "/v1/sync");
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].header("Authorization"), "Bearer " + token);

  // On disk the account is there but its token is not; the keyring holds it.
  const auto file = nlohmann::json::parse(home.read("config.json"));
  EXPECT_EQ(file.at("account").at("token"), "");
  EXPECT_EQ(file.at("account").at("display_name"), "Ada");
  EXPECT_EQ(file.at("account").at("server"), server.base_url());
  // Comes before the keyring is read back, so that the check looks at the token keeper's finished
  // work.
  default_token_keeper().settle();
  // A keyring slowed down by a loaded sanitizer run may miss one read's time-out: read again
  // until it answers.
  platform::StoreRead stored;
  // Bounds the retries as a whole, while each single read has a time-out of 10 s. A read begun
  // just before this limit may still run to its own end.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    // Only a failed read is repeated. Any other answer ends the loop, so a keyring that replies
    // without the token fails the assertions below at once.
    stored = platform::SecretServiceStore("quillbloom", std::chrono::seconds(10)).read();
  } while (stored.status == platform::StoreStatus::Failed &&
           std::chrono::steady_clock::now() < give_up);
  ASSERT_EQ(stored.status, platform::StoreStatus::Ok);
  EXPECT_EQ(stored.secret, token);
}

// The last argument names each instance after its case, so a failure reads sign_up or log_in
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Both, EmailSignInTest,
                         ::testing::Values(EmailCase{"sign_up", true}, EmailCase{"log_in", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, EmptyTokenFillsTheAccountButLeavesTheUserSignedOut) {
  // The token is present but empty. That is accepted, unlike a reply with no token at all, which
  // the failure table below expects to be an error.
  server.script("POST", "/v1/auth/email/login",
                ScriptedReply::of(200, R"({"token":"","user":{"display_name":"Ada",)"
                                       R"("email":"ada@example.org","provider":"email",)"
                                       R"("show_on_leaderboard":true,"avatar":null,"bio":""}})"));
  // The temporary lock lasts until the end of the statement, so the state stays locked while the
  // request is queued.
  enqueue_request(*shared.lock(), request::EmailLogIn{"ada@example.org", "pw"});
  spawn_worker(shared, online_worker_hooks(window, kTestTiming));
  // The sync that the sign-in queues finds no session.
  ASSERT_TRUE(wait_until(
      shared, [](const AppState& s) { return s.sync_status.kind == RequestStatus::Kind::Failed; }));
  auto state = shared.lock();
  // This text comes from the sync that follows: the sign-in went through and filled the account,
  // but without a token there is nothing to sync with.
  EXPECT_EQ(state->sync_status.text, "Sign in to sync your history.");
  EXPECT_EQ(state->config.account.display_name, "Ada");
  EXPECT_TRUE(state->config.account.token.empty());
  EXPECT_TRUE(state->request_queue.empty());
}

// ---- Browser sign-in ---------------------------------------------------------------------------

std::vector<std::string> urls_of_next_frame(gui::Context& ctx) {
  std::vector<std::string> urls;
  // Runs one frame with no content of its own, so the addresses found in its output are those that
  // were asked for before the call.
  for (const gui::OpenUrl& u : ctx.run({}, [](gui::Context&) {}).platform_output.open_urls) {
    EXPECT_TRUE(u.new_tab);
    urls.push_back(u.url);
  }
  return urls;
}

TEST_F(SignInTest, BrowserSignInOpensThePageAndFinishesWhenTheTicketIsReady) {
  dispatch(request::OAuthSignIn{OAuthProvider::Facebook});
  // Waiting for two polls shows that the client keeps asking while the ticket is not ready, and
  // that the page was handed over by then.
  ASSERT_TRUE(server.wait_for_requests("POST", "/v1/auth/oauth/poll", 2));
  std::string page;
  {
    auto state = shared.lock();
    // While the user is busy in the browser the status is Done, not busy, and its text is the
    // page's address.
    ASSERT_EQ(state->sign_in_status.kind, RequestStatus::Kind::Done);
    page = state->sign_in_status.text;
  }
  // The address opened must be the one shown, and it must be opened only once.
  EXPECT_EQ(urls_of_next_frame(ctx), std::vector<std::string>{page});
  EXPECT_EQ(server.requests_to("POST", "/v1/auth/oauth/start").at(0).body,
            R"({"provider":"facebook"})");
  const std::string ticket = server.last_ticket();
  EXPECT_EQ(server.requests_to("POST", "/v1/auth/oauth/poll").at(0).body,
            nlohmann::json({{"ticket", ticket}}).dump());

  server.make_ticket_ready(ticket, "fay@example.org");
  // Waits for the token because the status is already Done during the polling and so cannot mark
  // the end.
  ASSERT_TRUE(
      wait_until(shared, [](const AppState& s) { return !s.config.account.token.empty(); }));
  auto state = shared.lock();
  EXPECT_EQ(state->sign_in_status, RequestStatus::idle());
  EXPECT_EQ(state->config.account.email, "fay@example.org");
  EXPECT_EQ(state->config.account.server, server.base_url());
  // The sign-in has queued a sync but nothing here has taken it off the queue, so there is no time
  // of a last sync yet.
  EXPECT_FALSE(state->config.account.last_sync);
  EXPECT_TRUE(queue_contains(state->request_queue, request::Sync{}));
}

// Only a web page reaches the desktop's opener; any other address ends the sign-in.
TEST_F(SignInTest, BrowserSignInOpensOnlyAWebPage) {
  const std::pair<const char*, bool> cases[] = {
      {"HTTPS://Example.org/go?x=1", true},
      {"http://127.0.0.1:8080", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ssh://example.org", false},
      {"//example.org/go", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https://?x", false},
      {"https://#x", false},
      {"https://example.org/a b", false},
      {"https://example.org/\nx", false},
      {"", false},
  };
  for (const auto& [url, opened] : cases) {
    SCOPED_TRACE(url);
    server.script("POST", "/v1/auth/oauth/start",
                  ScriptedReply::of(200, nlohmann::json({{"ticket", "t"}, {"url", url}}).dump()));
    {
      // Cancels the sign-in of the row before, whose thread may still be polling, and clears its
      // status so that the wait below cannot take the old result for the new one.
      auto state = shared.lock();
      ++state->session_generation;
      state->sign_in_status = RequestStatus::idle();
    }
    dispatch(request::OAuthSignIn{OAuthProvider::Google});
    // Rows may end in Done or in Failed, so this waits for either; the checks below tell them
    // apart.
    ASSERT_TRUE(wait_until(shared, [](const AppState& s) {
      return s.sign_in_status.kind != RequestStatus::Kind::Idle && !s.sign_in_status.is_busy();
    }));
    const std::vector<std::string> urls = urls_of_next_frame(ctx);
    auto state = shared.lock();
    if (opened) {
      EXPECT_EQ(state->sign_in_status, RequestStatus::done(url));
      EXPECT_EQ(urls, std::vector<std::string>{url});
    } else {
      // An address that is not a web page gets the same message as a reply without a usable
      // address, and nothing is opened.
      EXPECT_EQ(state->sign_in_status, RequestStatus::failed("The server sent no sign-in page."));
      EXPECT_TRUE(urls.empty());
    }
  }
}

TEST_F(SignInTest, CancelledBrowserSignInIsDroppedAndANewOneGoesThrough) {
  dispatch(request::OAuthSignIn{OAuthProvider::Google});
  // Makes sure that the first sign-in is really polling before it is cancelled.
  ASSERT_TRUE(server.wait_for_requests("POST", "/v1/auth/oauth/poll", 1));
  const std::string old_ticket = server.last_ticket();
  {
    // What the Account page's cancel does.
    auto state = shared.lock();
    ++state->session_generation;
    state->sign_in_status = RequestStatus::idle();
  }
  // Started right after the cancel, so the old thread may still be alive. It has to notice the
  // changed generation and not be misled by a status that the new sign-in has set.
  dispatch(request::OAuthSignIn{OAuthProvider::Google});
  ASSERT_TRUE(server.wait_for_requests("POST", "/v1/auth/oauth/start", 2));
  const std::string new_ticket = server.last_ticket();
  ASSERT_NE(new_ticket, old_ticket);
  // While the new one waits (two polls of its own, besides one of the old that may have been on
  // its way), the old one ends unseen: "Cancelled." never shows.
  const std::size_t polls = server.requests_to("POST", "/v1/auth/oauth/poll").size();
  ASSERT_TRUE(server.wait_for_requests("POST", "/v1/auth/oauth/poll", polls + 3));
  EXPECT_EQ(shared.lock()->sign_in_status.kind, RequestStatus::Kind::Done);
  // Were the old sign-in still polling, it would find its ticket ready first.
  server.make_ticket_ready(old_ticket, "old@example.org");
  // The old ticket is made ready first, and the e-mail address checked below then tells which of
  // the two sign-ins has filled the account.
  server.make_ticket_ready(new_ticket, "new@example.org");
  ASSERT_TRUE(
      wait_until(shared, [](const AppState& s) { return !s.config.account.token.empty(); }));
  auto state = shared.lock();
  EXPECT_EQ(state->config.account.email, "new@example.org");
  EXPECT_EQ(state->sign_in_status, RequestStatus::idle());
  EXPECT_EQ(state->session_generation, 3u);
}

TEST_F(SignInTest, ZeroLifetimeTimesOutAtOnceWithoutPolling) {
  server.set_oauth_expires_in("0");
  dispatch(request::OAuthSignIn{OAuthProvider::Google});
  ASSERT_TRUE(wait_until(shared, [](const AppState& s) {
    return s.sign_in_status.kind == RequestStatus::Kind::Failed;
  }));
  EXPECT_EQ(shared.lock()->sign_in_status.text, "The sign-in timed out. Try again.");
  // The page is opened before the time limit is looked at, so it still appears once although no
  // poll follows.
  EXPECT_EQ(urls_of_next_frame(ctx).size(), 1u);
  EXPECT_TRUE(server.requests_to("POST", "/v1/auth/oauth/poll").empty());
}

TEST_F(SignInTest, UnusableLifetimesWaitTheDefaultTime) {
  // A fraction and a negative number both fall back to ten minutes. Had either been read as zero,
  // the sign-in would have timed out without polling, as in the test above.
  for (const char* expires_in : {"90.5", "-5"}) {
    SCOPED_TRACE(expires_in);
    server.set_oauth_expires_in(expires_in);
    // Requests add up over the rows on the same server, so the wait is for two more than before.
    // At least one must then belong to this row, even if the row before had one still on its way.
    const std::size_t polls = server.requests_to("POST", "/v1/auth/oauth/poll").size();
    dispatch(request::OAuthSignIn{OAuthProvider::Google});
    ASSERT_TRUE(server.wait_for_requests("POST", "/v1/auth/oauth/poll", polls + 2));
    auto state = shared.lock();
    EXPECT_EQ(state->sign_in_status.kind, RequestStatus::Kind::Done);
    // Cancel: the thread ends at its next check.
    ++state->session_generation;
    state->sign_in_status = RequestStatus::idle();
  }
}

// ---- Every failure text ------------------------------------------------------------------------

struct Script {
  // Method and path pick the route whose next reply is replaced.
  const char* method;
  const char* path;
  ScriptedReply reply;
};

struct FailureCase {
  const char* name;
  ApiRequest request;
  // Routes not listed keep the server's normal answers: the poll cases script the poll alone and
  // rely on an ordinary start.
  std::vector<Script> scripts;
  // The full text expected, or only its beginning when prefix_only is set.
  std::string message;
  bool prefix_only = false;  // the rest is the reader's or the HTTP client's own description
};
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class SignInFailureTest : public ClientTest, public ::testing::WithParamInterface<FailureCase> {};

// A complete user record, so that a reply built from it lacks nothing but the token.
constexpr const char* kUser =
    R"({"display_name":"Ada","email":"ada@example.org","provider":"email",)"
    R"("show_on_leaderboard":true,"avatar":null,"bio":""})";

// The body is passed on as it stands, so this also serves for an empty body or one such as "ok"
// that is not JSON.
ScriptedReply json_reply(int status, std::string body) {
  return ScriptedReply::of(status, std::move(body));
}

const request::EmailLogIn kLogIn{"ada@example.org", "secret"};
const request::OAuthSignIn kBrowser{OAuthProvider::Google};
constexpr const char* kLogInPath = "/v1/auth/email/login";
constexpr const char* kStart = "/v1/auth/oauth/start";
constexpr const char* kPoll = "/v1/auth/oauth/poll";

// Each case begins with a session in place, runs one sign-in that must fail, and checks both the
// message and that the earlier session is untouched.
TEST_P(SignInFailureTest, ShowsItsMessageAndLeavesTheSessionAlone) {
  const FailureCase& c = GetParam();
  // Scripted before the dispatch, because the request runs on another thread and may reach the
  // server immediately.
  for (const Script& s : c.scripts) server.script(s.method, s.path, s.reply);
  // Without a token to lose, a sign-out by mistake would go unnoticed.
  sign_in_here("kept-token");
  dispatch(c.request);
  ASSERT_TRUE(wait_until(shared, [](const AppState& s) {
    return s.sign_in_status.kind == RequestStatus::Kind::Failed;
  }));
  auto state = shared.lock();
  if (c.prefix_only) {
    EXPECT_TRUE(state->sign_in_status.text.starts_with(c.message)) << state->sign_in_status.text;
    // Some description has to follow the fixed beginning.
    EXPECT_GT(state->sign_in_status.text.size(), c.message.size());
  } else {
    EXPECT_EQ(state->sign_in_status.text, c.message);
  }
  // Not even a 401 signs anybody out here.
  EXPECT_EQ(state->config.account.token, "kept-token");
  EXPECT_EQ(state->session_generation, 1u);
}

// The e-mail cases show the order of preference: the server's own text, then the text for the
// status, then a missing part of a successful reply. In the browser cases the start must bring a
// ticket and a page address that is a text, so the number 5 counts as none. A poll must say
// something known in "status": "failed" shows the server's text if there is one, while "later" or
// the number 1 is unexpected. A ready ticket still fails without a user record.
INSTANTIATE_TEST_SUITE_P(
    Table, SignInFailureTest,
    ::testing::Values(
        FailureCase{"server_error_text",
                    kLogIn,
                    {{"POST", kLogInPath, json_reply(401, R"({"error":"Wrong password."})")}},
                    "Wrong password."},
        FailureCase{"status_text",
                    request::EmailSignUp{"a@example.org", "pw", "A"},
                    {{"POST", "/v1/auth/email/signup", json_reply(500, "")}},
                    "The server had a problem (HTTP 500)."},
        FailureCase{"unreachable",
                    kLogIn,
                    {{"POST", kLogInPath, ScriptedReply::dropped()}},
                    "Could not reach the server: ",
                    true},
        FailureCase{
            "no_token",
            kLogIn,
            {{"POST", kLogInPath, json_reply(200, std::string(R"({"user":)") + kUser + "}")}},
            "The server sent no sign-in token."},
        FailureCase{"no_user",
                    kLogIn,
                    {{"POST", kLogInPath, json_reply(200, R"({"token":"t"})")}},
                    "The server sent data the app could not read: ",
                    true},
        FailureCase{"no_ticket",
                    kBrowser,
                    {{"POST", kStart, json_reply(200, R"({"url":"https://example.org/go"})")}},
                    "The server did not start the sign-in."},
        FailureCase{"no_page",
                    kBrowser,
                    {{"POST", kStart, json_reply(200, R"({"ticket":"t","url":5})")}},
                    "The server sent no sign-in page."},
        FailureCase{"start_busy",
                    kBrowser,
                    {{"POST", kStart, json_reply(429, "")}},
                    "The server is busy. Try again in a moment."},
        FailureCase{"poll_failed",
                    kBrowser,
                    {{"POST", kPoll, json_reply(200, R"({"status":"failed"})")}},
                    "The sign-in did not finish."},
        FailureCase{"poll_failed_with_text",
                    kBrowser,
                    {{"POST", kPoll, json_reply(200, R"({"status":"failed","error":"Denied."})")}},
                    "Denied."},
        FailureCase{"poll_unknown_status",
                    kBrowser,
                    {{"POST", kPoll, json_reply(200, R"({"status":"later"})")}},
                    "Unexpected reply from the server."},
        FailureCase{"poll_status_not_text",
                    kBrowser,
                    {{"POST", kPoll, json_reply(200, R"({"status":1})")}},
                    "Unexpected reply from the server."},
        FailureCase{"poll_not_json",
                    kBrowser,
                    {{"POST", kPoll, json_reply(200, "ok")}},
                    "The server's reply was not JSON."},
        FailureCase{"poll_ready_without_user",
                    kBrowser,
                    {{"POST", kPoll, json_reply(200, R"({"status":"ready","token":"t"})")}},
                    "The server sent data the app could not read: ",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Sign-out and account deletion --------------------------------------------------------------

TEST_F(SignInTest, SignOutForgetsTheSessionHereThenTellsTheServer) {
  struct Case {
    ApiRequest request;
    const char* method;
    const char* path;
  };
  // Both requests must clear the same things here; they differ only in what the server is asked to
  // do.
  const std::vector<Case> cases{{request::SignOut{}, "POST", "/v1/auth/signout"},
                                {request::DeleteAccount{}, "DELETE", "/v1/me"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    {
      // Each row starts from a fresh state, so that the second one does not find what the first
      // has cleared.
      auto state = shared.lock();
      *state = fresh_state(/*persist=*/true);
      AccountConfig& account = state->config.account;
      account.token = "old-token";
      account.server = server.base_url();
      account.display_name = "Ada";
      account.avatar = "/pictures/ada.png";
      account.bio = "Hi";
      account.email = "ada@example.org";
      account.provider = "email";
      account.last_sync = "2025-01-02 10:00";
      // These two are the user's preferences and not part of the session: they are set here and
      // must survive the sign-out.
      account.show_on_leaderboard = false;
      account.sync_goals = true;
      // Everything from here on is filled with something visible, so that a field the sign-out
      // forgets shows up below.
      state->sync_status = RequestStatus::done("Synced");
      state->sign_in_status = RequestStatus::failed("x");
      state->board.leaderboard = Leaderboard{};
      state->board.error = "e";
      state->board.loading = true;
      state->profile_stack.push_back(ProfileView{"p1", std::nullopt, std::nullopt});
      state->bio_error = "b";
      state->avatar_error = "a";
      state->session_generation = 7;
    }
    dispatch(c.request);
    {
      // There is no wait before these checks: the session must be gone when dispatch returns,
      // whether or not the server has answered.
      auto state = shared.lock();
      // A default account plus the two preferences. Comparing the whole record also catches a
      // field that was left behind and is not listed here.
      AccountConfig expected;
      expected.show_on_leaderboard = false;
      expected.sync_goals = true;
      EXPECT_EQ(state->config.account, expected);
      EXPECT_EQ(state->sync_status, RequestStatus::idle());
      EXPECT_EQ(state->sign_in_status, RequestStatus::idle());
      // Raised exactly once, from 7 to 8, so that work begun under the old session can tell it is
      // out of date.
      EXPECT_EQ(state->session_generation, 8u);
      EXPECT_FALSE(state->board.leaderboard || state->board.error || state->board.loading);
      EXPECT_TRUE(state->profile_stack.empty());
      EXPECT_FALSE(state->bio_error);
      // The avatar's error text is the exception: it stays, while the one for the bio is cleared.
      EXPECT_EQ(state->avatar_error, "a");
    }
    // The file is read right after the dispatch, so it must have been written by then. A cleared
    // server is stored as null, a cleared name as an empty text.
    const auto file = nlohmann::json::parse(home.read("config.json")).at("account");
    EXPECT_EQ(file.at("server"), nullptr);
    EXPECT_EQ(file.at("display_name"), "");
    EXPECT_EQ(file.at("show_on_leaderboard"), false);
    EXPECT_EQ(file.at("sync_goals"), true);

    // The request to the server runs on another thread, so this one has to be waited for.
    ASSERT_TRUE(server.wait_for_requests(c.method, c.path, 1));
    const auto sent = server.requests_to(c.method, c.path);
    ASSERT_EQ(sent.size(), 1u);
    // The token is already gone from the state, so the request must have taken its copy before the
    // account was cleared.
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer old-token");
    EXPECT_EQ(sent[0].body, "");
  }
}

TEST_F(SignInTest, ProvidersStayUnknownWhenTheRequestFails) {
  // The two replies fail in different ways: the first by its status, the second as a 200 whose
  // "email" is a text instead of true or false and whose other members are missing.
  server.script("GET", "/v1/auth/providers", json_reply(500, ""));
  server.script("GET", "/v1/auth/providers", json_reply(200, R"({"email":"yes"})"));
  dispatch(request::LoadProviders{});
  dispatch(request::LoadProviders{});
  ASSERT_TRUE(server.wait_for_requests("GET", "/v1/auth/providers", 2));
  // The server has seen both requests, but the client may still be reading the replies. The wait
  // is expected to run out: its 300 ms give a wrongly accepted value time to appear.
  EXPECT_FALSE(wait_until(
      shared, [](const AppState& s) { return s.providers.has_value(); }, 300ms));
}

}  // namespace
}  // namespace quill::test
