// The Leaderboard page against the stand-in server through the real dispatcher: the board it
// serves shows, a heart click reaches it, an avatar click opens the player's profile.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "api/dispatcher.h"
#include "app_harness.h"
#include "support/scoped_env.h"
#include "support/test_server.h"
#include "ui/window.h"
#include "ui/window_link.h"

namespace quill::ui {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The predicate runs while the state's lock is held, so it must not lock the state again. The lock
// ends with the condition, before the sleep, which lets the threads that answer requests write in
// between. The predicate is tried before the clock, so a state that is already right passes at
// once.
bool wait_until(const SharedState& shared, const std::function<bool(const AppState&)>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    if (pred(*shared.lock())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// Members are built in this order: `vant` reads the address of `server`, so the server comes
// first. `h` is declared last and therefore destroyed first, while the server and the environment
// variable still stand.
struct OnlineBoard {
  OnlineBoard() {
    me = server.add_account("ada@example.com", "secret-1", "Ada");
    bob = server.add_account("bob@example.com", "secret-2", "Bob");
    server.add_focus("bob@example.com", "dev-b", local_today(), 3, 75);
    server.add_focus("ada@example.com", "dev-a", local_today(), 1, 25);
    Config config;
    config.account.token = server.issue_token("ada@example.com");
    config.account.server = server.base_url();
    h = std::make_unique<AppHarness>(config);
    h->app.page_open = true;
    h->app.page = Page::Leaderboard;
  }
  // Hands every queued request to the dispatcher, as the worker loop does.
  void dispatch_queue() {
    // The queue is swapped for an empty one in a single statement, so the lock is gone before any
    // request is dispatched.
    std::deque<ApiRequest> taken = std::exchange(h->shared.lock()->request_queue, {});
    for (ApiRequest& r : taken)
      dispatch_request(h->shared, window_link(h->ctx), std::move(r), {5s, 20ms});
  }
  gui::Rect box(const std::string& t) const { return h->text_box(t); }

  test::TestServer server;
  test::ScopedEnv vant{"VANT_SERVER", server.base_url()};
  std::string me, bob;
  std::unique_ptr<AppHarness> h;
};

TEST(LeaderboardOnline, BoardHeartAndProfileGoThroughTheServer) {
  OnlineBoard o;
  o.h->frame();
  o.h->click(o.box("Refresh Now").center());
  o.dispatch_queue();
  ASSERT_TRUE(wait_until(o.h->shared, [](const AppState& s) {
    return s.board.leaderboard && s.board.leaderboard->entries.size() == 2 && !s.board.loading;
  }));
  o.h->frame();
  EXPECT_TRUE(o.h->shows_text("Bob"));
  EXPECT_TRUE(o.h->shows_text("Ada (you)"));
  // Bob's 75 minutes put him first and Ada's 25 put her second, which is why the checks below read
  // Bob at `entries[0]`.
  EXPECT_TRUE(o.h->shows_text("You are 2nd of 2 with 25 min."));

  const gui::Rect bob_name = o.box("Bob");
  // The point lies 15 past the name's end, in the middle of the heart column. The rectangle is
  // kept for the avatar click further down.
  o.h->click({bob_name.max.x + 15, bob_name.center().y});
  o.dispatch_queue();
  ASSERT_TRUE(o.server.wait_for_requests("POST", "/v1/hearts", 1));
  ASSERT_TRUE(wait_until(o.h->shared, [&](const AppState& s) {
    return s.board.leaderboard && s.board.leaderboard->entries[0].hearted &&
           s.board.leaderboard->entries[0].hearts == 1 && !s.board.error;
  }));
  EXPECT_EQ(o.server.hearts_received("bob@example.com", local_today()), 1u);

  o.h->frame();
  o.h->click({bob_name.min.x - 21, bob_name.center().y});
  EXPECT_EQ(window_title(o.h->app, *o.h->shared.lock()), "Profile");
  o.dispatch_queue();
  // An error also ends the wait, so a failed fetch shows up at once in the text checks instead of
  // after ten seconds.
  ASSERT_TRUE(wait_until(o.h->shared, [](const AppState& s) {
    return !s.profile_stack.empty() &&
           (s.profile_stack.back().profile || s.profile_stack.back().error);
  }));
  o.h->frame();
  EXPECT_TRUE(o.h->shows_text("Heart History"));
  // The history lists hearts a player sent. The one Ada just gave Bob is a heart received, so his
  // list stays empty.
  EXPECT_TRUE(o.h->shows_text("Bob hasn't sent any hearts yet."));

  o.h->click(kLeftSlot);
  EXPECT_EQ(window_title(o.h->app, *o.h->shared.lock()), "Leaderboard");
  EXPECT_TRUE(o.h->shows_text("Bob"));
}

}  // namespace
}  // namespace quill::ui
