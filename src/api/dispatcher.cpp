/*
 * Turns a request from the window into a background network call. dispatch_request picks the
 * handler by the request's type; the handler copies the address, the token and any data out of the
 * shared state, then starts a worker that owns those copies. A missing session or an unusable
 * server address ends the request before a thread exists, in some cases with an error stored for
 * the window to show. online_worker_hooks packs this up as the callbacks the rest of the program
 * calls.
 */
#include "api/dispatcher.h"

#include <utility>

#include "api/account_requests.h"
#include "api/board_requests.h"
#include "api/sync.h"
#include "core/clock.h"
#include "core/spawn.h"
#include "protocol/base_url.h"
#include "protocol/session.h"
#include "records/text.h"

namespace quill {
namespace {

// One visitor per dispatch: each kind checks what it needs under a short hold of the mutex,
// releases it, and only then starts its thread.
struct Dispatch {
  // These are references, valid only while dispatch_request is running. A thread outlives that, so
  // the lambdas below capture copies (shared = shared) and must not capture this.
  const SharedState& shared;
  const WindowLink& window;
  const RequestTiming& timing;

  // The thread is detached and nobody joins it, so the body has to own whatever it uses.
  template <class Body>
  void start(Body body) const {
    spawn_detached(std::move(body));
  }

  // Works on a snapshot: the history is copied under the lock, so the user can go on changing it
  // while the upload runs. The goal log is left empty unless the account has goal syncing on.
  void operator()(request::Sync&&) const {
    std::string base_url;
    std::string token;
    History history;
    std::optional<GoalLog> goals;
    {
      auto state = shared.lock();
      // Only one sync runs at a time; a second request is dropped without touching the status.
      if (state->sync_status.is_busy()) return;
      const AccountConfig& account = state->config.account;
      if (is_blank(account.token) || session_on_other_server(account)) {
        state->sync_status = RequestStatus::failed("Sign in to sync your history.");
        return;
      }
      auto url = api_base_url();
      if (!url) {
        state->sync_status = RequestStatus::failed(url.error());
        return;
      }
      // Set under the same hold of the mutex as the check above, so two requests cannot both pass
      // it. The checks that can fail come first, because from here on the worker has to end the
      // busy state.
      state->sync_status = RequestStatus::busy();
      base_url = std::move(*url);
      token = account.token;
      history = state->history;
      if (account.sync_goals) goals = state->goal_log;
    }
    // The lambda is mutable so that the captured strings and history can be moved on into the
    // worker instead of copied again.
    start([base_url = std::move(base_url), token = std::move(token), history = std::move(history),
           goals = std::move(goals), shared = shared, window = window,
           timeout = timing.timeout]() mutable {
      sync_worker(std::move(base_url), std::move(token), std::move(history), std::move(goals),
                  std::move(shared), std::move(window), timeout);
    });
  }

  // begin_sign_in decides whether a sign-in may start and supplies the address and the generation
  // the worker carries. An empty result means no thread. This is the one handler that also passes
  // on the poll interval.
  void operator()(request::OAuthSignIn&& r) const {
    auto begun = begin_sign_in(shared);
    if (!begun) return;
    start([shared = shared, window = window, base_url = std::move(begun->base_url),
           provider = r.provider, generation = begun->generation, timing = timing]() mutable {
      oauth_worker(std::move(shared), std::move(window), std::move(base_url), provider, generation,
                   timing.timeout, timing.poll_interval);
    });
  }

  void operator()(request::EmailSignUp&& r) const {
    nlohmann::json body = {{"email", std::move(r.email)},
                           {"password", std::move(r.password)},
                           {"display_name", std::move(r.display_name)}};
    spawn_sign_in(shared, window, "/v1/auth/email/signup", std::move(body), timing.timeout);
  }

  void operator()(request::EmailLogIn&& r) const {
    nlohmann::json body = {{"email", std::move(r.email)}, {"password", std::move(r.password)}};
    spawn_sign_in(shared, window, "/v1/auth/email/login", std::move(body), timing.timeout);
  }

  void operator()(request::SignOut&&) const {
    spawn_sign_out(shared, window, /*delete_account=*/false, timing.timeout);
  }

  void operator()(request::DeleteAccount&&) const {
    spawn_sign_out(shared, window, /*delete_account=*/true, timing.timeout);
  }

  // The request carries no values: the name and visibility are read from the config, so the caller
  // must store the new ones there before dispatching. Without a session or a valid address it
  // returns silently and the edits remain local.
  void operator()(request::SaveProfile&&) const {
    std::string base_url;
    std::string token;
    std::string display_name;
    bool show_on_leaderboard = true;
    {
      auto state = shared.lock();
      const AccountConfig& account = state->config.account;
      if (is_blank(account.token) || session_on_other_server(account)) return;
      auto url = api_base_url();
      if (!url) return;
      base_url = std::move(*url);
      token = account.token;
      display_name = account.display_name;
      show_on_leaderboard = account.show_on_leaderboard;
    }
    start([base_url = std::move(base_url), token = std::move(token),
           display_name = std::move(display_name), show_on_leaderboard, shared = shared,
           window = window, timeout = timing.timeout]() mutable {
      profile_worker(std::move(base_url), std::move(token), std::move(display_name),
                     show_on_leaderboard, std::move(shared), std::move(window), timeout);
    });
  }

  // Works without a session as well: the token is then left empty and the board is requested
  // without one.
  void operator()(request::LoadLeaderboard&&) const {
    std::string base_url;
    std::optional<std::string> token;
    Day today{};
    {
      auto state = shared.lock();
      if (state->board.loading) return;
      auto url = api_base_url();
      if (!url) {
        set_board_error(state->board, url.error(), monotonic_now());
        return;
      }
      // Set only once the address is known to be good. leaderboard_worker clears it again, so
      // setting it before an early return would block later loads.
      state->board.loading = true;
      base_url = std::move(*url);
      if (signed_in_here(state->config.account)) token = state->config.account.token;
      today = local_today();
    }
    start([base_url = std::move(base_url), token = std::move(token), today, shared = shared,
           window = window, timeout = timing.timeout]() mutable {
      leaderboard_worker(std::move(base_url), std::move(token), today, std::move(shared),
                         std::move(window), timeout);
    });
  }

  // Needs nothing from the shared state, so it takes no lock before starting the thread.
  void operator()(request::LoadProviders&&) const {
    auto url = api_base_url();
    if (!url) return;
    start([shared = shared, window = window, base_url = std::move(*url),
           timeout = timing.timeout]() mutable {
      providers_worker(std::move(shared), std::move(window), std::move(base_url), timeout);
    });
  }

  void operator()(request::LoadPicture&& r) const {
    auto url = api_base_url();
    if (!url) {
      // Marked failed, so the picture is not asked for again; a texture held there is let go.
      shared.lock()->picture_cache[r.path] = PictureFailed{};
      return;
    }
    start([base_url = std::move(*url), path = std::move(r.path), shared = shared, window = window,
           timeout = timing.timeout]() mutable {
      picture_worker(std::move(base_url), std::move(path), std::move(shared), std::move(window),
                     timeout);
    });
  }

  void operator()(request::UploadAvatar&& r) const {
    auto session = session_snapshot(shared);
    if (!session) return;
    // A separate, brief hold: the lock is a temporary released at the end of this statement. The
    // error of an earlier attempt is gone before the new one starts.
    shared.lock()->avatar_error.reset();
    start([session = std::move(*session), file = std::move(r.file), shared = shared,
           window = window, timeout = timing.timeout]() mutable {
      avatar_upload_worker(std::move(session.base_url), std::move(session.token), std::move(file),
                           std::move(shared), std::move(window), timeout);
    });
  }

  void operator()(request::RemoveAvatar&&) const {
    auto session = session_snapshot(shared);
    if (!session) return;
    start([session = std::move(*session), shared = shared, window = window,
           timeout = timing.timeout]() mutable {
      avatar_remove_worker(std::move(session.base_url), std::move(session.token), std::move(shared),
                           std::move(window), timeout);
    });
  }

  // Reads the session itself instead of calling session_snapshot, so that the token and the
  // board's day come from one hold of the mutex.
  void operator()(request::SendHeart&& r) const {
    std::string base_url;
    std::string token;
    Day day{};
    {
      auto state = shared.lock();
      if (!state->board.leaderboard) return;
      auto url = api_base_url();
      if (!url) return;
      if (!signed_in_here(state->config.account)) return;
      base_url = std::move(*url);
      token = state->config.account.token;
      // The day of the board on show, not today's date: a board loaded before midnight still sends
      // its hearts to the day it displays.
      day = state->board.leaderboard->day;
    }
    start([base_url = std::move(base_url), token = std::move(token), day,
           player_id = std::move(r.player_id), shared = shared, window = window,
           timeout = timing.timeout]() mutable {
      heart_worker(std::move(base_url), std::move(token), day, std::move(player_id),
                   std::move(shared), std::move(window), timeout);
    });
  }

  // Opens no view itself. The worker writes its result into the views on the profile stack that
  // have this id, so one must be there when the reply arrives.
  void operator()(request::FetchPlayer&& r) const {
    auto session = session_snapshot(shared);
    if (!session) return;
    start([session = std::move(*session), player_id = std::move(r.player_id), shared = shared,
           window = window, timeout = timing.timeout]() mutable {
      player_worker(std::move(session.base_url), std::move(session.token), std::move(player_id),
                    std::move(shared), std::move(window), timeout);
    });
  }

  void operator()(request::RefreshAccount&&) const {
    auto session = session_snapshot(shared);
    if (!session) return;
    start([session = std::move(*session), shared = shared, window = window,
           timeout = timing.timeout]() mutable {
      account_worker(std::move(session.base_url), std::move(session.token), std::move(shared),
                     std::move(window), timeout);
    });
  }

  void operator()(request::SaveBio&& r) const {
    // Takes and releases the mutex itself, so it has to come before the lock further down.
    auto session = session_snapshot(shared);
    if (!session) return;
    std::string previous;
    {
      // The new bio shows at once; the thread puts the previous one back if the server refuses.
      auto state = shared.lock();
      state->bio_error.reset();
      // Copies r.bio instead of moving it, because the thread below still needs the text to send.
      previous = std::exchange(state->config.account.bio, r.bio);
    }
    window.repaint();
    start([session = std::move(*session), bio = std::move(r.bio), previous = std::move(previous),
           shared = shared, window = window, timeout = timing.timeout]() mutable {
      bio_worker(std::move(session.base_url), std::move(session.token), std::move(bio),
                 std::move(previous), std::move(shared), std::move(window), timeout);
    });
  }
};

}  // namespace

// Returns copies, so the caller can use them after the lock is gone. An empty result covers both
// causes, no session on this server and an unusable address, and does not tell them apart.
std::optional<SessionSnapshot> session_snapshot(const SharedState& shared) {
  auto state = shared.lock();
  const AccountConfig& account = state->config.account;
  if (!signed_in_here(account)) return std::nullopt;
  auto url = api_base_url();
  if (!url) return std::nullopt;
  return SessionSnapshot{std::move(*url), account.token};
}

void dispatch_request(const SharedState& shared, WindowLink window, ApiRequest request,
                      const RequestTiming& timing) {
  // The move matters: the handlers take their request by rvalue reference, so a plain lvalue would
  // match none of them. A request type added without a handler fails to compile here.
  std::visit(Dispatch{shared, window, timing}, std::move(request));
}

WorkerHooks online_worker_hooks(WindowLink window, RequestTiming timing) {
  WorkerHooks hooks;
  // Captured by value, since the hook is called long after this function's parameters are gone.
  // The window is copied, not moved, because its repaint callback is still needed below.
  hooks.dispatch = [window, timing](const SharedState& shared, ApiRequest request) {
    dispatch_request(shared, window, std::move(request), timing);
  };
  hooks.repaint = window.repaint;
  return hooks;
}

}  // namespace quill
