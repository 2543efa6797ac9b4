// The dispatcher's checks, what it changes at once, and what its threads are given, against the
// stand-in server over real sockets.
#include "api/dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client_fixture.h"
#include "protocol/base_url.h"

namespace quill::test {
namespace {

using DispatcherTest = ClientTest;

// Replies held back this long leave the state right after a dispatch to the dispatcher alone,
// however slowly this machine runs the test.
constexpr auto kLateReply = 1s;

// A request the dispatcher must drop (or fail) without starting its thread.
struct DropCase {
  const char* name;
  // Runs under the state lock on a fresh state. The URL is the running server's, for cases that
  // need a session made there.
  std::function<void(AppState&, const std::string& base_url)> setup;
  ApiRequest request;
  // Used only to count matching requests in the server's log; the dispatcher is not given it.
  const char* method;  // the call its thread would make
  const char* path;
  std::function<void(const AppState&)> check;
};

// Works on a state the caller has already locked, unlike the fixture's sign_in_here(), which takes
// the lock itself. Passing a different URL gives a session that belongs to another server.
void signed_in(AppState& s, const std::string& base_url) {
  s.config.account.token = "session-token";
  s.config.account.server = base_url;
}

// That nothing was sent is shown with a marker: after the dropped request a provider load is
// dispatched, and once that has arrived the count for the dropped call must be unchanged.
TEST_F(DispatcherTest, RequestsThatMayNotRunStartNoThread) {
  const std::vector<DropCase> cases{
      {"sync while one runs",
       [](AppState& s, const std::string& url) {
         // The session is valid, so the running sync is the only reason left to drop the request.
         signed_in(s, url);
         s.sync_status = RequestStatus::busy();
       },
       request::Sync{}, "POST", "/v1/sync",
       [](const AppState& s) { EXPECT_EQ(s.sync_status, RequestStatus::busy()); }},
      {"sync while signed out", [](AppState&, const std::string&) {}, request::Sync{}, "POST",
       "/v1/sync",
       [](const AppState& s) {
         EXPECT_EQ(s.sync_status, RequestStatus::failed("Sign in to sync your history."));
       }},
      {"sync with a blank token",
       [](AppState& s, const std::string& url) {
         signed_in(s, url);
         // A token of one space counts as no token and gives the same message as being signed out.
         s.config.account.token = " ";
       },
       request::Sync{}, "POST", "/v1/sync",
       [](const AppState& s) {
         EXPECT_EQ(s.sync_status, RequestStatus::failed("Sign in to sync your history."));
       }},
      {"sync signed in on another server",
       [](AppState& s, const std::string&) { signed_in(s, "https://elsewhere.example"); },
       request::Sync{}, "POST", "/v1/sync",
       [](const AppState& s) {
         EXPECT_EQ(s.sync_status, RequestStatus::failed("Sign in to sync your history."));
       }},
      {"board while one loads",
       [](AppState& s, const std::string& url) {
         signed_in(s, url);
         s.board.loading = true;
       },
       request::LoadLeaderboard{}, "GET", "/v1/leaderboard",
       [](const AppState& s) {
         // The flag belongs to the load already running, so the dropped request must neither clear
         // it nor report an error.
         EXPECT_TRUE(s.board.loading);
         EXPECT_FALSE(s.board.error);
       }},
      {"log-in while a browser sign-in waits",
       [](AppState& s, const std::string&) {
         // A done status holding an address stands for a browser sign-in still under way, so it
         // blocks a log-in just as a busy status does.
         s.sign_in_status = RequestStatus::done("https://example.org/sign-in");
       },
       request::EmailLogIn{"a@example.org", "pw"}, "POST", "/v1/auth/email/login",
       [](const AppState& s) {
         EXPECT_EQ(s.sign_in_status, RequestStatus::done("https://example.org/sign-in"));
         // A dropped log-in must not raise the generation either.
         EXPECT_EQ(s.session_generation, 0u);
       }},
      {"browser sign-in while one runs",
       [](AppState& s, const std::string&) { s.sign_in_status = RequestStatus::busy(); },
       request::OAuthSignIn{OAuthProvider::Google}, "POST", "/v1/auth/oauth/start",
       [](const AppState& s) {
         EXPECT_EQ(s.sign_in_status, RequestStatus::busy());
         EXPECT_EQ(s.session_generation, 0u);
       }},
      {"heart without a board", signed_in, request::SendHeart{"p1"}, "POST", "/v1/hearts",
       [](const AppState& s) { EXPECT_FALSE(s.board.leaderboard); }},
      {"heart signed out",
       [](AppState& s, const std::string&) { s.board.leaderboard = Leaderboard{}; },
       request::SendHeart{"p1"}, "POST", "/v1/hearts", [](const AppState&) {}},
      {"profile signed out", [](AppState&, const std::string&) {}, request::SaveProfile{}, "PATCH",
       "/v1/me", [](const AppState&) {}},
      {"profile on another server",
       [](AppState& s, const std::string&) { signed_in(s, "http://127.0.0.1:1"); },
       request::SaveProfile{}, "PATCH", "/v1/me", [](const AppState&) {}},
      {"player on another server",
       [](AppState& s, const std::string&) { signed_in(s, "http://127.0.0.1:1"); },
       request::FetchPlayer{"p1"}, "GET", "/v1/players/p1", [](const AppState&) {}},
      {"bio signed out",
       [](AppState& s, const std::string&) {
         s.config.account.bio = "old";
         s.bio_error = "kept";
       },
       request::SaveBio{"new"}, "PATCH", "/v1/me",
       [](const AppState& s) {
         // The new bio is shown at once only when the request may run; here both the old text and
         // the old error stay.
         EXPECT_EQ(s.config.account.bio, "old");
         EXPECT_EQ(s.bio_error, "kept");
       }},
      {"avatar upload signed out", [](AppState& s, const std::string&) { s.avatar_error = "kept"; },
       request::UploadAvatar{"/tmp/none.png"}, "PUT", "/v1/me/avatar",
       [](const AppState& s) { EXPECT_EQ(s.avatar_error, "kept"); }},
      {"avatar removal signed out", [](AppState&, const std::string&) {}, request::RemoveAvatar{},
       "DELETE", "/v1/me/avatar", [](const AppState&) {}},
      {"account refresh signed out", [](AppState&, const std::string&) {},
       request::RefreshAccount{}, "GET", "/v1/me", [](const AppState&) {}},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block releases the lock before the dispatch, which needs it to read and change
      // the state.
      auto state = shared.lock();
      *state = fresh_state(false);
      c.setup(*state, server.base_url());
    }
    // The server's log grows over all cases, so each case compares against its own starting
    // counts.
    const std::size_t before = server.requests_to(c.method, c.path).size();
    const std::size_t markers = server.requests_to("GET", "/v1/auth/providers").size();
    dispatch(c.request);
    // Checked before the marker is dispatched, so the state shows the effect of the dropped
    // request alone.
    c.check(*shared.lock());
    // A request dispatched afterwards reaches the server; the dropped one never does.
    dispatch(request::LoadProviders{});
    ASSERT_TRUE(server.wait_for_requests("GET", "/v1/auth/providers", markers + 1));
    EXPECT_EQ(server.requests_to(c.method, c.path).size(), before);
  }
  // The loop waits only for the markers to reach the server; this also waits until an answer to
  // one has been stored.
  ASSERT_TRUE(wait_until(shared, [](const AppState& s) { return s.providers.has_value(); }));
}

TEST_F(DispatcherTest, SyncSendsTheGoalLogOnlyWhenGoalSyncIsOn) {
  const Day day = *parse_day_key("2025-03-04");
  for (bool sync_goals : {false, true}) {
    SCOPED_TRACE(sync_goals ? "goal sync on" : "goal sync off");
    *shared.lock() = fresh_state(false);
    sign_in_here();
    {
      auto state = shared.lock();
      state->config.account.sync_goals = sync_goals;
      // Filed under the same device id that fresh_state() sets, so it is this device's own count.
      day_stat_mut(state->history, day, "00000000000000aa") = DayStat{2, 50};
      // Filled in both passes, so a null goal log in the request comes from the setting and not
      // from an empty log.
      add_goal_done(state->goal_log, day, "write");
    }
    const std::size_t before = server.requests_to("POST", "/v1/sync").size();
    // A late reply, so the state seen right after the dispatch is the dispatcher's alone.
    server.script("POST", "/v1/sync",
                  ScriptedReply::of(200, R"({"history":{"days":{}}})").after(kLateReply));
    dispatch(request::Sync{});
    EXPECT_EQ(shared.lock()->sync_status, RequestStatus::busy());
    ASSERT_TRUE(wait_until(shared, [](const AppState& s) { return !s.sync_status.is_busy(); }));
    EXPECT_EQ(shared.lock()->sync_status.kind, RequestStatus::Kind::Done);

    const auto sent = server.requests_to("POST", "/v1/sync");
    // Exactly one more than before: a sync that was sent twice would fail here.
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().header("Authorization"), "Bearer " + shared.lock()->config.account.token);
    const auto body = nlohmann::json::parse(sent.back().body);
    // Compares with the history as it stands after the reply. The reply holds no days, so this
    // also needs the local day to survive it.
    EXPECT_EQ(body.at("history"), history_to_value(shared.lock()->history));
    if (sync_goals) {
      EXPECT_EQ(body.at("goals"), goal_log_to_value(shared.lock()->goal_log));
    } else {
      // With goal sync off the key is still sent, with null as its value; leaving it out would
      // fail the test.
      ASSERT_TRUE(body.contains("goals"));
      EXPECT_TRUE(body.at("goals").is_null());
    }
  }
}

TEST_F(DispatcherTest, BoardRequestCarriesTheTokenOnlyForASessionMadeHere) {
  for (bool here : {true, false}) {
    SCOPED_TRACE(here ? "signed in here" : "signed in elsewhere");
    {
      auto state = shared.lock();
      *state = fresh_state(false);
      // The same token is used in both passes and only the server it belongs to differs, so that
      // alone decides whether the header is sent.
      signed_in(*state, here ? server.base_url() : "https://elsewhere.example");
    }
    const std::size_t before = server.requests_to("GET", "/v1/leaderboard").size();
    server.script("GET", "/v1/leaderboard", ScriptedReply::of(200, "{}").after(kLateReply));
    dispatch(request::LoadLeaderboard{});
    EXPECT_TRUE(shared.lock()->board.loading);
    ASSERT_TRUE(server.wait_for_requests("GET", "/v1/leaderboard", before + 1));
    const auto sent = server.requests_to("GET", "/v1/leaderboard").back();
    // The log is searched by the path without its query, while the recorded path keeps it, so the
    // day can be checked here.
    EXPECT_EQ(sent.path, "/v1/leaderboard?day=" + day_key(local_today()));
    if (here) {
      EXPECT_EQ(sent.header("Authorization"), "Bearer session-token");
    } else {
      EXPECT_FALSE(sent.header("Authorization"));
    }
    // The load must end before the next pass resets the state, or its late result would be written
    // into the new one.
    ASSERT_TRUE(wait_until(shared, [](const AppState& s) { return !s.board.loading; }));
  }
}

TEST_F(DispatcherTest, SaveBioShowsTheNewBioBeforeTheServerAnswers) {
  const std::string email = "bio@example.org";
  server.add_account(email, "pw", "Bea");
  sign_in_here(server.issue_token(email));
  {
    auto state = shared.lock();
    state->config.account.bio = "before";
    state->bio_error = "an old failure";
  }
  // The server's own answer to the change, given late.
  server.set_bio(email, "after");
  // The body is built here, after set_bio(), so the late answer already carries the new bio and
  // agrees with what the dispatcher showed.
  server.script("PATCH", "/v1/me",
                ScriptedReply::of(200, server.account_json(email)).after(kLateReply));

  const int repaints_before = repaints.count();
  dispatch(request::SaveBio{"after"});
  {
    auto state = shared.lock();
    EXPECT_EQ(state->config.account.bio, "after");
    EXPECT_FALSE(state->bio_error);
  }
  // One repaint comes from the dispatch itself. The wait for two further down therefore needs the
  // thread's repaint as well.
  EXPECT_GE(repaints.count(), repaints_before + 1);
  ASSERT_TRUE(server.wait_for_requests("PATCH", "/v1/me", 1));
  EXPECT_EQ(nlohmann::json::parse(server.requests_to("PATCH", "/v1/me")[0].body).at("bio"),
            "after");
  // The thread's own repaint tells that it ended.
  ASSERT_TRUE(repaints.wait_for(repaints_before + 2));
  // Read after the thread has ended, so the server's answer has not put the old bio back.
  EXPECT_EQ(shared.lock()->config.account.bio, "after");
}

TEST_F(DispatcherTest, UploadClearsTheAvatarErrorAndRemovalKeepsIt) {
  sign_in_here();
  shared.lock()->avatar_error = "old";
  server.script("DELETE", "/v1/me/avatar",
                ScriptedReply::of(500, R"({"error":"No."})").after(kLateReply));
  int repaints_before = repaints.count();
  dispatch(request::RemoveAvatar{});
  // The failing reply is held back for a second, so what is seen here is what the dispatch left
  // behind.
  EXPECT_EQ(shared.lock()->avatar_error, "old");
  // The removal has to finish first; otherwise its failure could land in the middle of the upload
  // half below.
  ASSERT_TRUE(repaints.wait_for(repaints_before + 1));

  // The failed removal may have stored its own message, so the starting text is set again.
  shared.lock()->avatar_error = "old";
  repaints_before = repaints.count();
  // The file does not exist in the temporary HOME, so the upload has no picture to read.
  dispatch(request::UploadAvatar{home.home() / "missing.png"});
  // Cleared at dispatch; whatever the thread reports afterwards is its own.
  EXPECT_NE(shared.lock()->avatar_error, "old");
  ASSERT_TRUE(repaints.wait_for(repaints_before + 1));
}

TEST_F(DispatcherTest, ThreadsGiveUpAfterTheGivenTimeout) {
  struct Case {
    const char* name;
    ApiRequest request;
    const char* method;
    const char* path;
    // Empty until the request has failed. It serves both as the condition to poll and as the way
    // to read the message afterwards.
    std::function<std::optional<std::string>(const AppState&)> failure;
  };
  const std::vector<Case> cases{
      {"sync", request::Sync{}, "POST", "/v1/sync",
       [](const AppState& s) -> std::optional<std::string> {
         if (s.sync_status.kind != RequestStatus::Kind::Failed) return std::nullopt;
         return s.sync_status.text;
       }},
      {"log-in", request::EmailLogIn{"a@example.org", "pw"}, "POST", "/v1/auth/email/login",
       [](const AppState& s) -> std::optional<std::string> {
         if (s.sign_in_status.kind != RequestStatus::Kind::Failed) return std::nullopt;
         return s.sign_in_status.text;
       }},
      {"board", request::LoadLeaderboard{}, "GET", "/v1/leaderboard",
       [](const AppState& s) { return s.board.error; }},
      {"bio", request::SaveBio{"new"}, "PATCH", "/v1/me",
       [](const AppState& s) { return s.bio_error; }},
      {"avatar removal", request::RemoveAvatar{}, "DELETE", "/v1/me/avatar",
       [](const AppState& s) { return s.avatar_error; }},
  };
  // The three times depend on each other: the request gives up after 250 ms, the reply comes after
  // 3 s and the test waits up to 4 s. The fixture's usual 5 s would outlast that wait.
  const RequestTiming short_wait{250ms, 20ms};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto state = shared.lock();
      *state = fresh_state(false);
      // Signed in on the running server, because without a session some of these requests would be
      // dropped before reaching the network.
      signed_in(*state, server.base_url());
    }
    server.script(c.method, c.path, ScriptedReply::of(200, "{}").after(3s));
    // Called directly, since the fixture's dispatch() always passes kTestTiming.
    dispatch_request(shared, window, c.request, short_wait);
    // Far less than the default time-out of the program's requests.
    ASSERT_TRUE(wait_until(
        shared, [&](const AppState& s) { return c.failure(s).has_value(); }, 4s));
    const std::string message = *c.failure(*shared.lock());
    // Only the start of the message is fixed; the rest may vary and is printed when the check
    // fails.
    EXPECT_TRUE(message.starts_with("Could not reach the server: ")) << message;
  }
}

TEST_F(DispatcherTest, WorkerLoopHooksDispatchAndRepaint) {
  const WorkerHooks hooks = ui::program_worker_hooks(ctx, kTestTiming);
  const int before = repaints.count();
  hooks.repaint();
  EXPECT_EQ(repaints.count(), before + 1);
  hooks.dispatch(shared, request::Sync{});
  // Nobody is signed in, so the sync fails inside the dispatch and the status can be read without
  // waiting.
  EXPECT_EQ(shared.lock()->sync_status, RequestStatus::failed("Sign in to sync your history."));
  // The install hook is the real install, which finds this test program in no bundle.
  hooks.start_update_install(shared);
  // With no update on offer the hook leaves the state as it was.
  EXPECT_EQ(shared.lock()->update_state, UpdateState(update::NoUpdate{}));
  const Release offer{"9.9.9", "https://quillbloom.app", "http://127.0.0.1:9/none.zip"};
  // An available release is what lets the install go ahead, as far as its search for a bundle.
  shared.lock()->update_state = update::Available{offer};
  hooks.start_update_install(shared);
  ASSERT_TRUE(wait_until(
      shared,
      [](const AppState& s) { return std::holds_alternative<update::Failed>(s.update_state); },
      4s));
  // The failure must still carry the release that was offered. The wait above looks only at the
  // kind of state, so a wrong text shows up here as a plain mismatch.
  EXPECT_EQ(
      shared.lock()->update_state,
      UpdateState(update::Failed{offer, "The app is not running from an application bundle."}));
}

// VANT_SERVER is set to a value that is not a base URL, though it names the running server's
// address: nothing may reach that server. It is set before any thread of the program starts
// (the server's own threads never read the environment).
class BadServerTest : public ::testing::Test {
 protected:
  TempHome home;
  // Declared before the variable below, whose value is built from this server's address; members
  // are constructed in the order they are declared.
  TestServer server;
  ScopedEnv vant{"VANT_SERVER",
                 "HTTP://" + server.base_url().substr(std::string("http://").size())};
  gui::Context ctx;
  SharedState shared{fresh_state(false)};
};

TEST_F(BadServerTest, StatusesShowTheAddressErrorAndNothingIsSent) {
  struct Case {
    const char* name;
    ApiRequest request;
    std::function<void(const AppState&)> check;
  };
  const std::vector<Case> cases{
      {"sync", request::Sync{},
       [](const AppState& s) { EXPECT_EQ(s.sync_status, RequestStatus::failed(kBadServerText)); }},
      {"log-in", request::EmailLogIn{"a@example.org", "pw"},
       [](const AppState& s) {
         EXPECT_EQ(s.sign_in_status, RequestStatus::failed(kBadServerText));
         // The log-in is refused before it can raise the generation; the sign-out case below does
         // raise it, from 0 to 1.
         EXPECT_EQ(s.session_generation, 0u);
       }},
      {"browser sign-in", request::OAuthSignIn{OAuthProvider::Facebook},
       [](const AppState& s) {
         EXPECT_EQ(s.sign_in_status, RequestStatus::failed(kBadServerText));
       }},
      {"board", request::LoadLeaderboard{},
       [](const AppState& s) {
         EXPECT_EQ(s.board.error, kBadServerText);
         // The failure is stamped like a fetch, and loading is off again, so the board is not left
         // waiting for a thread that was not started.
         EXPECT_TRUE(s.board.fetched_at);
         EXPECT_FALSE(s.board.loading);
       }},
      {"picture", request::LoadPicture{"/pictures/a.png"},
       [](const AppState& s) {
         // Stops this lambda when the entry is missing, before at() would throw; the loop then
         // goes on with the next case.
         ASSERT_TRUE(s.picture_cache.contains("/pictures/a.png"));
         EXPECT_TRUE(std::holds_alternative<PictureFailed>(s.picture_cache.at("/pictures/a.png")));
       }},
      {"account refresh", request::RefreshAccount{},
       [](const AppState& s) { EXPECT_EQ(s.config.account.token, "session-token"); }},
      {"sign-out", request::SignOut{},
       [](const AppState& s) {
         // Signing out takes effect locally even though the server cannot be told.
         EXPECT_TRUE(s.config.account.token.empty());
         EXPECT_EQ(s.session_generation, 1u);
       }},
      {"account deletion", request::DeleteAccount{},
       [](const AppState& s) { EXPECT_TRUE(s.config.account.token.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // A session made on the built-in server, which the invalid address falls back to.
      auto state = shared.lock();
      *state = fresh_state(false);
      state->config.account.token = "session-token";
      state->config.account.server = kBuiltInBaseUrl;
    }
    dispatch_request(shared, ui::window_link(ctx), c.request, kTestTiming);
    // No wait is needed: each result must already be there when the dispatch returns.
    c.check(*shared.lock());
  }
  // Every case above returned before any thread could start; a wrong one would arrive soon.
  EXPECT_FALSE(server.wait_for_requests("POST", "/v1/auth/signout", 1, 300ms));
  // Checks the whole log, not one path, so a request of any kind from any case would be noticed.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quill::test
