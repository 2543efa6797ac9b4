/*
 * Carries out the account and picture calls, with the network part done before the shared state is
 * locked and the outcome stored under the lock. A reply passes through account_of, or is decoded
 * directly for a profile save, and the fields it concerns are copied into the config and saved if
 * the state persists. Failures end up in the error field that suits the action, and an error
 * marked signed_out also signs the user out locally. The repaint comes after the lock is released,
 * so the window need not wait for this thread to draw the news.
 */
#include "api/account_requests.h"

#include <utility>

#include "api/sign_in.h"
#include "pictures/outside_picture.h"
#include "protocol/server_records_json.h"
#include "records/config.h"

namespace quill {
namespace {

// Called with the mutex held, so the config cannot change while it is being written.
void save_if_persisting(const AppState& state) {
  if (state.persist) save_config(state.config);
}

// Folds two failures into one: a failed request keeps its own error, and a reply that does not
// decode as an account becomes an error too. Callers then have a single result to test.
ApiResult<Account> account_of(const ApiResult<nlohmann::json>& reply) {
  return reply ? decode_reply<Account>(*reply, "") : ApiResult<Account>(reply.error());
}

}  // namespace

// Decodes with decode_record instead of account_of, because here an unreadable reply must not
// count as a failed save. Only a failed request reaches sync_status.
void profile_worker(std::string base_url, std::string token, std::string display_name,
                    bool show_on_leaderboard, SharedState shared, WindowLink window,
                    std::chrono::milliseconds timeout) {
  const nlohmann::json body = {{"display_name", std::move(display_name)},
                               {"show_on_leaderboard", show_on_leaderboard}};
  const ApiResult<nlohmann::json> reply =
      api_request(base_url, "PATCH", "/v1/me", token, body, timeout);
  {
    auto state = shared.lock();
    if (reply) {
      // A reply that is no account is ignored: the values the user set stay.
      if (Result<Account> account = decode_record<Account>(*reply)) {
        AccountConfig& mine = state->config.account;
        // The server's version replaces what was sent, so any adjustment it made to the name shows
        // up here.
        mine.display_name = account->display_name;
        mine.show_on_leaderboard = account->show_on_leaderboard;
        mine.avatar = account->avatar;
        save_if_persisting(*state);
      }
      // The name and visibility on the board may have changed.
      state->board.fetched_at.reset();
    } else {
      state->sync_status = RequestStatus::failed(reply.error().message);
      if (reply.error().signed_out) sign_out_locally(*state);
    }
  }
  window.repaint();
}

// The config already holds new_bio when this runs. If \"old\" was replaced by \"new\" and the
// server refuses, previous_bio puts \"old\" back; on success the bio the server returned is kept.
void bio_worker(std::string base_url, std::string token, std::string new_bio,
                std::string previous_bio, SharedState shared, WindowLink window,
                std::chrono::milliseconds timeout) {
  const nlohmann::json body = {{"bio", std::move(new_bio)}};
  const ApiResult<Account> account =
      account_of(api_request(base_url, "PATCH", "/v1/me", token, body, timeout));
  {
    auto state = shared.lock();
    // After a sign-out or another sign-in the answer belongs to a session that is gone.
    if (state->config.account.token == token) {
      if (account) {
        state->config.account.bio = account->bio;
        save_if_persisting(*state);
      } else {
        // The window's save-on-change writes the restored bio at its next frame.
        state->config.account.bio = std::move(previous_bio);
        state->bio_error = account.error().message;
        if (account.error().signed_out) sign_out_locally(*state);
      }
    }
  }
  window.repaint();
}

// Refreshes the bio alone. A failure other than signed_out is dropped silently, since the user did
// not ask for this call and the stored bio remains usable.
void account_worker(std::string base_url, std::string token, SharedState shared, WindowLink window,
                    std::chrono::milliseconds timeout) {
  const ApiResult<Account> account =
      account_of(api_request(base_url, "GET", "/v1/me", token, std::nullopt, timeout));
  {
    auto state = shared.lock();
    // The session changed during the call, so the answer is not for this account. Nothing was
    // modified, and the repaint is skipped as well.
    if (state->config.account.token != token) return;
    if (account) {
      state->config.account.bio = account->bio;
      save_if_persisting(*state);
    } else if (account.error().signed_out) {
      sign_out_locally(*state);
    }
  }
  window.repaint();
}

// Reading the picked file happens on this thread too. If that fails, no request is made, and the
// error is built with signed_out false so that a bad file cannot end the session.
void avatar_upload_worker(std::string base_url, std::string token, std::filesystem::path file,
                          SharedState shared, WindowLink window,
                          std::chrono::milliseconds timeout) {
  const Result<std::string> png = pictures::read_picked_avatar(file);
  const ApiResult<nlohmann::json> outcome =
      png ? upload_avatar(base_url, token, *png, timeout)
          : ApiResult<nlohmann::json>(ApiError{png.error(), false});
  apply_avatar_result(shared, window, outcome);
}

void avatar_remove_worker(std::string base_url, std::string token, SharedState shared,
                          WindowLink window, std::chrono::milliseconds timeout) {
  const ApiResult<nlohmann::json> outcome =
      api_request(base_url, "DELETE", "/v1/me/avatar", token, std::nullopt, timeout);
  apply_avatar_result(shared, window, outcome);
}

void apply_avatar_result(const SharedState& shared, const WindowLink& window,
                         const ApiResult<nlohmann::json>& outcome) {
  const ApiResult<Account> account = account_of(outcome);
  {
    auto state = shared.lock();
    if (account) {
      AccountConfig& mine = state->config.account;
      // The server may store the new picture under the old path: forget the old one so that the
      // next frame that draws the avatar asks for it anew.
      if (mine.avatar) state->picture_cache.erase(*mine.avatar);
      // Must follow the erase above, which still needs the old path to find the cache entry.
      mine.avatar = account->avatar;
      mine.display_name = account->display_name;
      save_if_persisting(*state);
      state->avatar_error.reset();
      state->board.fetched_at.reset();
    } else {
      state->avatar_error = account.error().message;
      if (account.error().signed_out) sign_out_locally(*state);
    }
  }
  window.repaint();
}

void picture_worker(std::string base_url, std::string path, SharedState shared, WindowLink window,
                    std::chrono::milliseconds timeout) {
  // Fetching, decoding and registering the texture all happen before the lock is taken.
  PictureEntry entry = PictureFailed{};
  // The entry starts out as failed and is replaced only when both the download and the decoding
  // succeed, so a failure at either step is remembered in the cache.
  if (const ApiResult<std::string> bytes = fetch_picture(base_url, path, timeout)) {
    if (const Result<gui::ColorImage> image = pictures::read_downloaded_avatar(*bytes)) {
      entry = window.register_texture("avatar" + path, *image);
    }
  }
  {
    auto state = shared.lock();
    // Assigns even when the path already has an entry, so the outcome replaces whatever stood
    // there.
    state->picture_cache.insert_or_assign(path, std::move(entry));
  }
  window.repaint();
}

}  // namespace quill
