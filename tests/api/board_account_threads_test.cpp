// The board and account request threads against the stand-in server. Each thread body runs to its
// end on the test's own thread, so every assertion sees the state the thread left behind.
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/account_requests.h"
#include "api/board_requests.h"
#include "gui/image_write.h"
#include "pictures/avatar_picture.h"
#include "protocol/server_records_json.h"
#include "support/temp_home.h"
#include "support/test_server.h"
#include "ui/window_link.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::ScriptedReply;
using test::TestServer;

constexpr auto kTimeout = 5s;
// The tests spell this day out as 2026-03-05 in the paths and bodies they expect.
const Day kDay{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{5}};
// A fixed instant to put into `fetched_at` or a heart's time, so that a test can tell a value the
// worker left alone from one it set or cleared.
const Instant t0 = Instant(std::chrono::hours(5));

// The id serves as the name too, and `hearted` starts out false, so a flag that is true later came
// from the code under test.
json entry_json(const std::string& id, int hearts) {
  return {{"rank", 1}, {"name", id},       {"minutes", 25},   {"sessions", 1},
          {"id", id},  {"hearts", hearts}, {"hearted", false}};
}

json board_json(const std::string& day, std::vector<json> entries) {
  // `players` is fixed at 2 and does not follow the number of entries.
  return {{"day", day}, {"entries", std::move(entries)}, {"players", 2}};
}

json account_json(const std::string& name, bool shown, std::optional<std::string> avatar,
                  const std::string& bio) {
  json a = {{"display_name", name},
            {"provider", "email"},
            {"show_on_leaderboard", shown},
            {"bio", bio},
            {"email", "ada@example.com"}};
  // No avatar is sent as an explicit null, not as a missing member.
  a["avatar"] = avatar ? json(*avatar) : json(nullptr);
  return a;
}

json profile_json(const std::string& id, const std::string& bio) {
  return {{"id", id}, {"name", "Ada"}, {"bio", bio}, {"days", json::array()}};
}

ScriptedReply reply(int status, std::string body) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

ScriptedReply reply(const json& body) {
  return reply(200, body.dump());
}

Leaderboard board_of(const json& j) {
  // The decoded result is dereferenced unchecked, so `j` must be a board that decodes.
  return *decode_record<Leaderboard>(j);
}

// Gives each test its own server, a signed-in state and a window whose repaint requests are
// counted. Tests seed `shared_`, script a reply, call a worker directly, then read the state back.
// The worker shares the test's thread, so the test must have let go of its own lock before the
// call.
class BoardAccountThreads : public testing::Test {
 protected:
  BoardAccountThreads() : shared_(signed_in()) {
    ctx_.set_request_repaint_callback([this](std::chrono::duration<double>) { ++repaints_; });
  }

  static AppState signed_in() {
    AppState state = new_app_state(Config{}, History{}, std::nullopt);
    // The same token the tests hand to the workers, so that a reply belongs to the current session
    // unless a test changes it.
    state.config.account.token = "tok-1";
    state.config.account.display_name = "Ada";
    state.config.account.bio = "old bio";
    return state;
  }

  // The shown board: Ada (2 hearts) among the entries and as the user's own row.
  void show_board() {
    auto state = shared_.lock();
    state->board.leaderboard = board_of(board_json("2026-03-05", {entry_json("ada", 2)}));
    // The user's own row is a second copy of the entry, so a change of hearts has to reach both;
    // tests check the two separately.
    state->board.leaderboard->you = state->board.leaderboard->entries[0];
  }

  std::string url() const { return server_.base_url(); }

  TestServer server_;
  SharedState shared_;
  gui::Context ctx_;
  // Built from `ctx_`, which therefore has to be declared above it: members are initialised in the
  // order of their declaration.
  WindowLink window_ = ui::window_link(ctx_);
  std::atomic<int> repaints_{0};
};

// Callers pass `*shared_.lock()`; that temporary guard lives until the call's full expression
// ends, so the state stays locked during these checks.
void expect_signed_out(const AppState& state) {
  EXPECT_EQ(state.config.account.token, "");
  EXPECT_EQ(state.board.leaderboard, std::nullopt);
  EXPECT_EQ(state.board.error, std::nullopt);
  EXPECT_TRUE(state.profile_stack.empty());
}

// ---- Board ------------------------------------------------------------------------------------

TEST_F(BoardAccountThreads, BoardOfTheDayIsInstalled) {
  const json board = board_json("2026-03-05", {entry_json("ada", 4), entry_json("bo", 0)});
  // One round signed in and one without a token: both get the board, but only the first may send
  // an Authorization header.
  for (const std::optional<std::string>& token :
       {std::optional<std::string>("tok-1"), std::optional<std::string>()}) {
    SCOPED_TRACE(token.value_or("no token"));
    server_.script("GET", "/v1/leaderboard", reply(board));
    {
      auto state = shared_.lock();
      // Starts the round from an empty board, so the second round cannot pass on what the first
      // one installed. The loading flag and the old error are set so that clearing them can be
      // seen.
      state->board = BoardState{};
      state->board.loading = true;
      state->board.error = "an earlier failure";
    }
    repaints_ = 0;
    leaderboard_worker(url(), token, kDay, shared_, window_, kTimeout);

    const test::RecordedRequest sent = server_.requests().back();
    EXPECT_EQ(sent.path, "/v1/leaderboard?day=2026-03-05");
    EXPECT_EQ(sent.header("Authorization").has_value(), token.has_value());
    auto state = shared_.lock();
    // Compares whole boards, decoded from the same JSON the server sent.
    EXPECT_EQ(state->board.leaderboard, board_of(board));
    EXPECT_EQ(state->board.error, std::nullopt);
    EXPECT_FALSE(state->board.loading);
    EXPECT_TRUE(state->board.fetched_at.has_value());
    EXPECT_GE(repaints_, 1);
  }
}

TEST_F(BoardAccountThreads, FailedBoardKeepsTheLastGoodOneBesideTheError) {
  struct Case {
    const char* what;
    ScriptedReply answer;
    // Just the start of the message is compared, because a decoding failure adds its own detail
    // after the colon.
    std::string error_prefix;
  };
  // One failure is told by the HTTP status; the other comes with status 200 and fails only when
  // the day "yesterday" is decoded. Both must leave the shown board in place.
  const Case cases[] = {
      {"server error", reply(500, ""), "The server had a problem (HTTP 500)."},
      {"day is not a date", reply(board_json("yesterday", {})),
       "The server sent data the app could not read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show_board();
    // A copy to compare with afterwards. The guard is a temporary that is gone at the end of the
    // statement, so no lock is held when the worker runs.
    const Leaderboard shown = *shared_.lock()->board.leaderboard;
    server_.script("GET", "/v1/leaderboard", c.answer);
    shared_.lock()->board.loading = true;
    // Taken before the call, so a `fetched_at` at or after it must have been written by this
    // failed attempt.
    const Instant before = monotonic_now();
    leaderboard_worker(url(), "tok-1", kDay, shared_, window_, kTimeout);

    auto state = shared_.lock();
    EXPECT_EQ(state->board.leaderboard, shown);
    ASSERT_TRUE(state->board.error.has_value());
    EXPECT_TRUE(state->board.error->starts_with(c.error_prefix)) << *state->board.error;
    EXPECT_FALSE(state->board.loading);
    ASSERT_TRUE(state->board.fetched_at.has_value());
    EXPECT_GE(*state->board.fetched_at, before);  // the next refresh waits from now
  }
}

// Every request made with the session, board or account, signs out on a 401.
TEST_F(BoardAccountThreads, SessionRefusedOnABoardOrAccountRequestSignsOut) {
  struct Case {
    const char* what;
    // A plain function pointer is enough: the lambdas capture nothing, since kDay and kTimeout
    // have namespace scope.
    void (*run)(const std::string&, SharedState, WindowLink);
    const char* method;
    const char* path;
  };
  // The profile and bio cases share PATCH /v1/me but go through different workers, so each needs
  // its own row.
  const Case cases[] = {
      {"board",
       [](const std::string& u, SharedState s, WindowLink c) {
         leaderboard_worker(u, "tok-1", kDay, s, c, kTimeout);
       },
       "GET", "/v1/leaderboard"},
      {"heart",
       [](const std::string& u, SharedState s, WindowLink c) {
         heart_worker(u, "tok-1", kDay, "ada", s, c, kTimeout);
       },
       "POST", "/v1/hearts"},
      {"player",
       [](const std::string& u, SharedState s, WindowLink c) {
         player_worker(u, "tok-1", "ada", s, c, kTimeout);
       },
       "GET", "/v1/players/ada"},
      {"profile",
       [](const std::string& u, SharedState s, WindowLink c) {
         profile_worker(u, "tok-1", "Ada", true, s, c, kTimeout);
       },
       "PATCH", "/v1/me"},
      {"bio",
       [](const std::string& u, SharedState s, WindowLink c) {
         bio_worker(u, "tok-1", "new bio", "old bio", s, c, kTimeout);
       },
       "PATCH", "/v1/me"},
      {"picture",
       [](const std::string& u, SharedState s, WindowLink c) {
         avatar_remove_worker(u, "tok-1", s, c, kTimeout);
       },
       "DELETE", "/v1/me/avatar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto state = shared_.lock();
      // The round before signed out, so the session and an open profile are put back; otherwise
      // the checks below would hold without the worker doing anything.
      state->config.account.token = "tok-1";
      state->profile_stack = {ProfileView{"ada", std::nullopt, std::nullopt}};
    }
    // Takes the lock itself, hence the closed block above. The board has to be there for its
    // removal to show.
    show_board();
    server_.script(c.method, c.path, reply(401, R"({"error":"Please sign in again."})"));
    c.run(url(), shared_, window_);
    expect_signed_out(*shared_.lock());
  }
}

// ---- Hearts -----------------------------------------------------------------------------------

TEST_F(BoardAccountThreads, HeartReplySetsTheServersCountAndFlag) {
  struct Case {
    std::string body;
    std::uint32_t hearts;
    bool hearted;
  };
  // The replies all have status 200, so none counts as a failed heart. A count that is negative,
  // fractional, text, null or missing becomes 0, and a flag that is not a JSON boolean becomes
  // false. The flag is read apart from the count: -3 with true gives 0 hearts but a set flag.
  const Case cases[] = {
      {R"({"hearts":7,"hearted":true})", 7, true},
      {R"({"hearts":0,"hearted":false})", 0, false},
      {R"({"hearts":-3,"hearted":true})", 0, true},
      {R"({"hearts":2.5})", 0, false},
      {R"({"hearts":"12","hearted":"yes"})", 0, false},
      {R"({"hearts":null})", 0, false},
      {R"({"hearts":4294967298,"hearted":true})", 2, true},  // the low 32 bits
      {R"([7,true])", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.empty() ? "empty reply" : c.body);
    show_board();
    {
      auto state = shared_.lock();
      // The error and the fetch time are seeded to show that a successful heart leaves both alone.
      state->board.error = "an earlier failure";
      state->board.fetched_at = t0;
      // Cleared so that each round begins as if no heart had been given; the local heart below
      // uses the same t0 every time.
      state->board.last_heart_at.reset();
      // Puts the local result on the board first, as the starting point that the server's numbers
      // must then overwrite.
      ASSERT_TRUE(apply_local_heart(state->board, "ada", t0));
    }
    server_.script("POST", "/v1/hearts", reply(200, c.body));
    heart_worker(url(), "tok-1", kDay, "ada", shared_, window_, kTimeout);

    const test::RecordedRequest sent = server_.requests().back();
    // Compared as exact text, so the order of the members and the lack of spaces count as well.
    EXPECT_EQ(sent.body, R"({"day":"2026-03-05","to":"ada"})");
    auto state = shared_.lock();
    const Leaderboard& lb = *state->board.leaderboard;
    EXPECT_EQ(lb.entries[0].hearts, c.hearts);
    // Both copies of the row must follow the reply, or the user's own row would disagree with the
    // list.
    EXPECT_EQ(lb.you->hearts, c.hearts);
    EXPECT_EQ(lb.entries[0].hearted, c.hearted);
    EXPECT_EQ(lb.you->hearted, c.hearted);
    EXPECT_EQ(state->board.error, "an earlier failure");
    EXPECT_EQ(state->board.fetched_at, t0);
  }
}

// Only the count is taken back, to the 2 hearts of show_board. The flag and the time of the last
// heart stay as the local heart left them, and the emptied fetch time makes the board due.
TEST_F(BoardAccountThreads, FailedHeartIsTakenBackAndTheBoardBecomesDue) {
  show_board();
  {
    auto state = shared_.lock();
    // Needs a value beforehand, or finding it empty at the end would prove nothing.
    state->board.fetched_at = t0;
    ASSERT_TRUE(apply_local_heart(state->board, "ada", t0));
  }
  server_.script("POST", "/v1/hearts", reply(500, ""));
  heart_worker(url(), "tok-1", kDay, "ada", shared_, window_, kTimeout);

  auto state = shared_.lock();
  EXPECT_EQ(state->board.leaderboard->entries[0].hearts, 2u);
  EXPECT_EQ(state->board.leaderboard->you->hearts, 2u);
  EXPECT_TRUE(state->board.leaderboard->entries[0].hearted);
  EXPECT_EQ(state->board.error, "The server had a problem (HTTP 500).");
  EXPECT_EQ(state->board.fetched_at, std::nullopt);
  EXPECT_EQ(state->board.last_heart_at, t0);
}

// ---- Players ----------------------------------------------------------------------------------

TEST_F(BoardAccountThreads, PlayerIdTravelsAsOnePathSegment) {
  struct Case {
    std::string id;
    std::string path;
  };
  // Letters, digits and "-._~" travel as they are; other bytes are percent-encoded one by one. A
  // raw "/" or "?" would start a new segment or a query, a raw "%" would read as an escape, and
  // the two UTF-8 bytes C3 A9 of one letter give "%C3%A9". A space becomes "%20", not "+".
  const Case cases[] = {
      {"Az09-._~", "/v1/players/Az09-._~"},
      {"a/b?c", "/v1/players/a%2Fb%3Fc"},
      {"50% off#1", "/v1/players/50%25%20off%231"},
      {"\xc3\xa9+", "/v1/players/%C3%A9%2B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // No reply is scripted for these ids, because the recorded path is all the test looks at.
    player_worker(url(), "tok-1", c.id, shared_, window_, kTimeout);
    EXPECT_EQ(server_.requests().back().path, c.path);
  }
}

TEST_F(BoardAccountThreads, ProfileReplyGoesToTheViewsOfThatPlayerOnly) {
  PlayerProfile old_profile;
  old_profile.id = "ada";
  old_profile.name = "Ada";
  old_profile.bio = "before";
  // Two open profiles: the first has an old profile and an old error, so replacing and clearing
  // can both be seen; the second belongs to another player and must come through unchanged. Each
  // part below starts from this stack or a piece of it.
  const std::vector<ProfileView> stack = {ProfileView{"ada", old_profile, "earlier error"},
                                          ProfileView{"bo", std::nullopt, std::nullopt}};

  // Success: the received profile replaces the old one; its own id is not compared.
  shared_.lock()->profile_stack = stack;
  server_.script("GET", "/v1/players/ada", reply(profile_json("someone-else", "after")));
  player_worker(url(), "tok-1", "ada", shared_, window_, kTimeout);
  {
    auto state = shared_.lock();
    // Stops the test here if the size is wrong, before the indexing below could go out of range.
    ASSERT_EQ(state->profile_stack.size(), 2u);
    ASSERT_TRUE(state->profile_stack[0].profile.has_value());
    EXPECT_EQ(state->profile_stack[0].profile->bio, "after");
    EXPECT_EQ(state->profile_stack[0].error, std::nullopt);
    EXPECT_EQ(state->profile_stack[1], stack[1]);
  }

  // Failure: the shown profile stays and the error is added.
  shared_.lock()->profile_stack = stack;
  // The body carries its own error text, which is expected in place of a general message for the
  // status.
  server_.script("GET", "/v1/players/ada", reply(500, R"({"error":"Try later."})"));
  player_worker(url(), "tok-1", "ada", shared_, window_, kTimeout);
  {
    auto state = shared_.lock();
    EXPECT_EQ(state->profile_stack[0].profile, old_profile);
    // The new message replaces "earlier error"; the two are not joined.
    EXPECT_EQ(state->profile_stack[0].error, "Try later.");
  }

  // A profile closed before its reply came: nothing changes.
  shared_.lock()->profile_stack = {stack[1]};
  // The reply itself is good, so an unchanged stack shows that the worker does not open a view for
  // a player who has none.
  server_.script("GET", "/v1/players/ada", reply(profile_json("ada", "after")));
  player_worker(url(), "tok-1", "ada", shared_, window_, kTimeout);
  EXPECT_EQ(shared_.lock()->profile_stack, std::vector<ProfileView>{stack[1]});
}

// ---- Account ----------------------------------------------------------------------------------

TEST_F(BoardAccountThreads, ProfileSaveTakesTheServersValues) {
  shared_.lock()->board.fetched_at = t0;
  // Name and visibility differ from what is sent below ("Ada B." against "Ada B", false against
  // true), so the checks can tell the server's values from the typed ones.
  server_.script("PATCH", "/v1/me", reply(account_json("Ada B.", false, "/pictures/1.png", "x")));
  profile_worker(url(), "tok-1", "Ada B", true, shared_, window_, kTimeout);

  EXPECT_EQ(server_.requests().back().body,
            R"({"display_name":"Ada B","show_on_leaderboard":true})");
  auto state = shared_.lock();
  EXPECT_EQ(state->config.account.display_name, "Ada B.");
  EXPECT_FALSE(state->config.account.show_on_leaderboard);
  EXPECT_EQ(state->config.account.avatar, "/pictures/1.png");
  // The reply's bio "x" is ignored here; a bio is saved by bio_worker.
  EXPECT_EQ(state->config.account.bio, "old bio");
  // The saved name and visibility concern the board too, so the shown one is made due for a new
  // fetch.
  EXPECT_EQ(state->board.fetched_at, std::nullopt);
  EXPECT_EQ(state->sync_status, RequestStatus::idle());
}

TEST_F(BoardAccountThreads, ProfileSaveWithoutAnAccountInTheReply) {
  struct Case {
    const char* what;
    ScriptedReply answer;
    // Idle stands here for "left as it was"; the check below translates it to the status seeded
    // before the call.
    RequestStatus status;
    bool board_due;
  };
  // A reply with status 200 counts as saved even when no account can be read from it: the typed
  // name stays and the board becomes due. Only the 500 puts a message into the status, and it
  // leaves the fetch time alone.
  const Case cases[] = {
      {"empty body", reply(200, ""), RequestStatus::idle(), true},
      {"not an account", reply(200, R"({"ok":true})"), RequestStatus::idle(), true},
      {"server error", reply(500, ""),
       RequestStatus::failed("The server had a problem (HTTP 500)."), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto state = shared_.lock();
      state->config.account.display_name = "What I typed";
      // Seeded with something other than idle, so that leaving the status alone differs visibly
      // from resetting it.
      state->sync_status = RequestStatus::done("Synced earlier");
      state->board.fetched_at = t0;
    }
    server_.script("PATCH", "/v1/me", c.answer);
    profile_worker(url(), "tok-1", "What I typed", false, shared_, window_, kTimeout);
    auto state = shared_.lock();
    EXPECT_EQ(state->config.account.display_name, "What I typed");
    EXPECT_EQ(state->sync_status,
              c.status == RequestStatus::idle() ? RequestStatus::done("Synced earlier") : c.status);
    // The explicit optional gives both branches a common type; nullopt and a bare Instant have
    // none.
    EXPECT_EQ(state->board.fetched_at, c.board_due ? std::nullopt : std::optional<Instant>(t0));
  }
}

TEST_F(BoardAccountThreads, BioSaveStoresTheServersBioOrRestoresThePrevious) {
  struct Case {
    const char* what;
    std::string token_now;  // the session when the reply comes
    ScriptedReply answer;
    std::string bio;
    std::optional<std::string> bio_error;
  };
  // The worker sends "tok-1". While that is still the session, a good reply sets the bio and a bad
  // one restores "old bio" with an error. With another token, or none, the reply is dropped
  // whether it failed or succeeded: the bio stays as it was and no error appears.
  const Case cases[] = {
      {"saved", "tok-1", reply(account_json("Ada", true, std::nullopt, "new bio, trimmed")),
       "new bio, trimmed", std::nullopt},
      {"failed", "tok-1", reply(500, R"({"error":"Bio too long."})"), "old bio", "Bio too long."},
      {"undecodable", "tok-1", reply(200, "[]"), "old bio",
       "The server sent data the app could not read: "},
      {"signed in anew meanwhile", "tok-2", reply(500, ""), "new bio", std::nullopt},
      {"signed out meanwhile", "", reply(account_json("Ada", true, std::nullopt, "x")), "new bio",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto state = shared_.lock();
      // Setting the token before the call plays the part of a change during the request, since the
      // worker gets its own "tok-1" as an argument.
      state->config.account.token = c.token_now;
      state->config.account.bio = "new bio";  // shown at once by the dispatcher
      state->bio_error.reset();
    }
    repaints_ = 0;
    server_.script("PATCH", "/v1/me", c.answer);
    // The previous bio is passed along because the state already holds the new one, so the worker
    // could not find there what to restore.
    bio_worker(url(), "tok-1", "new bio", "old bio", shared_, window_, kTimeout);

    EXPECT_EQ(server_.requests().back().body, R"({"bio":"new bio"})");
    // Holds for the dropped replies as well, unlike in the account refresh below.
    EXPECT_GE(repaints_, 1);
    auto state = shared_.lock();
    EXPECT_EQ(state->config.account.bio, c.bio);
    EXPECT_EQ(state->bio_error.has_value(), c.bio_error.has_value());
    // A difference in presence was reported just above; this guard keeps the prefix check from
    // dereferencing an empty optional.
    if (c.bio_error && state->bio_error) {
      EXPECT_TRUE(state->bio_error->starts_with(*c.bio_error)) << *state->bio_error;
    }
  }
}

TEST_F(BoardAccountThreads, AccountRefreshTakesTheBioOfTheSameSessionOnly) {
  struct Case {
    const char* what;
    std::string token_now;
    ScriptedReply answer;
    std::string bio;
    bool repaint;
  };
  // The first reply differs from the state in name and visibility and carries an avatar as well as
  // a bio, so taking over more than the bio can be noticed. A reply for another session changes
  // nothing and asks for no repaint, while a server error changes nothing but still repaints.
  const Case cases[] = {
      {"refreshed", "tok-1", reply(account_json("Other", false, "/p.png", "server bio")),
       "server bio", true},
      {"another session", "tok-2", reply(account_json("Ada", true, std::nullopt, "server bio")),
       "old bio", false},
      {"server error", "tok-1", reply(503, ""), "old bio", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto state = shared_.lock();
      state->config.account.token = c.token_now;
      state->config.account.bio = "old bio";
    }
    repaints_ = 0;
    server_.script("GET", "/v1/me", c.answer);
    account_worker(url(), "tok-1", shared_, window_, kTimeout);
    auto state = shared_.lock();
    EXPECT_EQ(state->config.account.bio, c.bio);
    EXPECT_EQ(state->config.account.display_name, "Ada");  // only the bio is taken
    EXPECT_EQ(state->config.account.token, c.token_now);
    EXPECT_EQ(repaints_ > 0, c.repaint);
  }

  // Kept out of the table because a 401 signs out, and the name and token checks of the loop would
  // not hold after that.
  shared_.lock()->config.account.token = "tok-1";
  server_.script("GET", "/v1/me", reply(401, ""));
  account_worker(url(), "tok-1", shared_, window_, kTimeout);
  expect_signed_out(*shared_.lock());
}

// ---- Avatars and pictures ---------------------------------------------------------------------

gui::RgbaImage flat_picture(int w, int h) {
  gui::RgbaImage img(w, h);
  // Four bytes a pixel: red, green, blue, and an alpha of 255 for opaque.
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = 40;
    img.pixels[i + 1] = 120;
    img.pixels[i + 2] = 200;
    img.pixels[i + 3] = 255;
  }
  return img;
}

std::string png_bytes(const gui::RgbaImage& img) {
  const auto bytes = gui::encode_image(img, gui::ImageFormat::Png);
  // Copied into a string because that is what a scripted reply's body takes.
  return {bytes.begin(), bytes.end()};
}

// Width and height of PNG bytes, read with libpng itself.
std::pair<png_uint_32, png_uint_32> png_size(const std::string& bytes) {
  png_image png{};
  // libpng's simplified reader demands the version in an otherwise zeroed struct and refuses to
  // read without it.
  png.version = PNG_IMAGE_VERSION;
  // On failure libpng has already released what it allocated. The size 0 by 0 matches no valid
  // PNG, so the caller's comparison fails.
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {0, 0};
  const std::pair<png_uint_32, png_uint_32> size{png.width, png.height};
  // Needed because the reading stops after the header: png_image_finish_read, which would release
  // the image, is not called.
  png_image_free(&png);
  return size;
}

// A texture registered the way the picture thread does, held in the cache.
TextureHandle cached_texture(gui::Context& ctx, const std::string& path) {
  gui::TextureHandle h = ctx.load_texture("avatar" + path, flat_picture(2, 2), {});
  // The shared pointer keeps the texture registered for as long as a copy of the returned handle
  // exists. Tests that expect its release must therefore drop their own copy first.
  return TextureHandle{h.id(), std::make_shared<gui::TextureHandle>(h)};
}

TEST_F(BoardAccountThreads, AvatarUploadSendsTheSquarePngAndForgetsTheOldPicture) {
  test::TempHome home;
  const std::filesystem::path file = home.home() / "me.png";
  {
    // The block closes the file, so its bytes are written out before the worker opens it.
    std::ofstream out(file, std::ios::binary);
    // Neither square nor of the final size, so the 128 by 128 result below takes both cropping and
    // scaling.
    out << png_bytes(flat_picture(300, 200));
  }
  const TextureHandle old_texture = cached_texture(ctx_, "/pictures/me.png");
  {
    auto state = shared_.lock();
    state->config.account.avatar = "/pictures/me.png";
    state->picture_cache.emplace("/pictures/me.png", old_texture);
    // An entry for another path, to show that only the user's own picture is dropped from the
    // cache.
    state->picture_cache.emplace("/pictures/other.png", PicturePending{});
    state->avatar_error = "an earlier failure";
    state->board.fetched_at = t0;
  }
  // The server keeps the new picture under the same path.
  server_.script("PUT", "/v1/me/avatar",
                 reply(account_json("Ada L.", true, "/pictures/me.png", "not taken")));
  avatar_upload_worker(url(), "tok-1", file, shared_, window_, kTimeout);

  // Stops the test unless exactly one upload arrived, which also makes the index 0 below valid.
  ASSERT_EQ(server_.requests_to("PUT", "/v1/me/avatar").size(), 1u);
  const std::string sent = server_.requests_to("PUT", "/v1/me/avatar")[0].body;
  EXPECT_EQ(png_size(sent), std::make_pair(png_uint_32{128}, png_uint_32{128}));
  auto state = shared_.lock();
  EXPECT_EQ(state->config.account.avatar, "/pictures/me.png");
  EXPECT_EQ(state->config.account.display_name, "Ada L.");
  EXPECT_EQ(state->config.account.bio, "old bio");
  // The path is the same before and after the upload, so a kept entry would go on showing the old
  // picture under it.
  EXPECT_EQ(state->picture_cache.count("/pictures/me.png"), 0u);
  EXPECT_EQ(state->picture_cache.count("/pictures/other.png"), 1u);
  EXPECT_EQ(state->avatar_error, std::nullopt);
  EXPECT_EQ(state->board.fetched_at, std::nullopt);
}

TEST_F(BoardAccountThreads, AvatarUploadOfAnUnreadableFileSendsNothing) {
  test::TempHome home;
  const std::filesystem::path file = home.home() / "notes.txt";
  {
    std::ofstream out(file);
    // The file exists and can be opened; what fails is decoding it.
    out << "not a picture";
  }
  avatar_upload_worker(url(), "tok-1", file, shared_, window_, kTimeout);
  // The picture is prepared before anything is sent, so a bad file costs no request.
  EXPECT_TRUE(server_.requests().empty());
  auto state = shared_.lock();
  ASSERT_TRUE(state->avatar_error.has_value());
  // The reason follows in the parenthesis and is not compared.
  EXPECT_TRUE(state->avatar_error->starts_with("That file could not be read as a picture ("))
      << *state->avatar_error;
  EXPECT_EQ(state->config.account.token, "tok-1");
}

TEST_F(BoardAccountThreads, AvatarRemovalClearsThePictureAndSaves) {
  test::TempHome home;
  // The lambda confines the local handle and the lock: both are gone when it returns, and just the
  // id comes out. With the handle still alive here, the texture would outlast its cache entry and
  // the check after the call would fail.
  const gui::TextureId old_id = [&] {
    const TextureHandle old_texture = cached_texture(ctx_, "/pictures/me.png");
    auto state = shared_.lock();
    // Switched on so that the worker writes the config file, which lands in the temporary home and
    // is read back at the end.
    state->persist = true;
    state->config.account.avatar = "/pictures/me.png";
    state->picture_cache.emplace("/pictures/me.png", old_texture);
    state->avatar_error = "an earlier failure";
    return old_texture.id;
  }();
  server_.script("DELETE", "/v1/me/avatar", reply(account_json("Ada", true, std::nullopt, "")));
  avatar_remove_worker(url(), "tok-1", shared_, window_, kTimeout);

  EXPECT_EQ(ctx_.textures()->meta(old_id), std::nullopt);  // the cache held the last handle
  {
    auto state = shared_.lock();
    EXPECT_EQ(state->config.account.avatar, std::nullopt);
    EXPECT_TRUE(state->picture_cache.empty());
    EXPECT_EQ(state->avatar_error, std::nullopt);
    // Saving is switched off again before the temporary home goes away.
    state->persist = false;
  }
  const json saved = json::parse(home.read("config.json"));
  // The member has to be in the file with the value null: `saved` is const, and operator[] on a
  // const json does not add a missing one.
  EXPECT_EQ(saved["account"]["avatar"], nullptr) << saved.dump();
}

TEST_F(BoardAccountThreads, AvatarFailuresShowTheirMessage) {
  struct Case {
    const char* what;
    ScriptedReply answer;
    std::string message;
  };
  // Here a reply of status 200 without a readable account is a failure, unlike in the profile
  // save, where it counts as saved.
  const Case cases[] = {
      {"server's own text", reply(400, R"({"error":"No avatar to remove."})"),
       "No avatar to remove."},
      {"not an account", reply(200, "{}"), "The server sent data the app could not read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto state = shared_.lock();
      state->config.account.avatar = "/pictures/me.png";
      // The entry outlives a failed round, so it is assigned anew where a plain emplace would keep
      // the one already there.
      state->picture_cache.insert_or_assign("/pictures/me.png", PicturePending{});
      state->board.fetched_at = t0;
    }
    server_.script("DELETE", "/v1/me/avatar", c.answer);
    avatar_remove_worker(url(), "tok-1", shared_, window_, kTimeout);
    auto state = shared_.lock();
    ASSERT_TRUE(state->avatar_error.has_value());
    EXPECT_TRUE(state->avatar_error->starts_with(c.message)) << *state->avatar_error;
    // A failed removal changes nothing but the error: the avatar, its cache entry and the board's
    // fetch time stay as seeded.
    EXPECT_EQ(state->config.account.avatar, "/pictures/me.png");
    EXPECT_EQ(state->picture_cache.count("/pictures/me.png"), 1u);
    EXPECT_EQ(state->board.fetched_at, t0);
  }
}

TEST_F(BoardAccountThreads, PictureBecomesATextureNamedAfterItsPath) {
  // Paths that differ only in letter case are different pictures.
  for (const std::string path : {"/pictures/a.png", "/pictures/A.png"}) {
    // Wider than high, so the centred square is 12 by 12 and two columns fall away on either side.
    ScriptedReply picture = reply(200, png_bytes(flat_picture(16, 12)));
    picture.content_type = "image/png";
    server_.script("GET", path, picture);
    picture_worker(url(), path, shared_, window_, kTimeout);
  }
  auto state = shared_.lock();
  // A cache that ignored letter case would hold one entry here.
  ASSERT_EQ(state->picture_cache.size(), 2u);
  std::set<gui::TextureId> ids;
  for (const auto& [path, entry] : state->picture_cache) {
    SCOPED_TRACE(path);
    // Null for an entry that is still pending or was marked failed, so the next line also proves
    // that the picture was decoded.
    const auto* texture = std::get_if<TextureHandle>(&entry);
    ASSERT_NE(texture, nullptr);
    ids.insert(texture->id);
    const std::optional<gui::TextureMeta> meta = ctx_.textures()->meta(texture->id);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->name, "avatar" + path);
    // The disc of its centred 12 x 12 square, enlarged to the smallest picture that shows a disc.
    EXPECT_EQ(meta->size,
              gui::Vec2(pictures::kSmallestPictureSide, pictures::kSmallestPictureSide));
    EXPECT_EQ(meta->options, gui::TextureOptions::linear());
  }
  // The set merges equal ids, so two of them mean that each path got a texture of its own.
  EXPECT_EQ(ids.size(), 2u);
}

TEST_F(BoardAccountThreads, PictureThatCannotBeHadIsMarkedFailed) {
  struct Case {
    const char* what;
    ScriptedReply answer;
  };
  // Three stages at which a picture can fail: the status, the file type and the decoding. The 60
  // bytes of the last case cover the PNG signature (8) and the header chunk (25), so the file
  // starts out like a valid PNG and breaks off later.
  const Case cases[] = {
      {"not found", reply(404, "")},
      {"not a picture", reply(200, "<html></html>")},
      {"cut short", reply(200, png_bytes(flat_picture(64, 64)).substr(0, 60))},
  };
  const std::string path = "/pictures/p.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entry held a texture before: it is replaced and released.
    const gui::TextureId old_id = [&] {
      const TextureHandle old_texture = cached_texture(ctx_, path);
      shared_.lock()->picture_cache.insert_or_assign(path, old_texture);
      return old_texture.id;
    }();
    repaints_ = 0;
    server_.script("GET", path, c.answer);
    picture_worker(url(), path, shared_, window_, kTimeout);
    // `at` throws when the path is missing, so the entry must still exist and be marked failed,
    // not merely be erased.
    EXPECT_TRUE(std::holds_alternative<PictureFailed>(shared_.lock()->picture_cache.at(path)));
    EXPECT_EQ(ctx_.textures()->meta(old_id), std::nullopt);
    // A failure has to repaint too, since what the window shows for this path has changed.
    EXPECT_GE(repaints_, 1);
  }
}

}  // namespace
}  // namespace quill
