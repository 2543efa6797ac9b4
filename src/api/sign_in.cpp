/*
 * Signs the user in with a posted form or through a browser page, signs them out, and loads the
 * provider list, with the network calls made on worker threads. A sign-in takes a generation
 * number under the mutex, runs its requests unlocked, and hands either a session or an error text
 * to one finishing step. That step stores the result only if the shared generation still matches,
 * so signing out or starting anew cancels a running worker without having to reach it. Signing out
 * clears the local account first and tells the server afterwards.
 */
#include "api/sign_in.h"

#include <string_view>
#include <thread>
#include <utility>

#include "api/http_client.h"
#include "core/clock.h"
#include "core/request_queue.h"
#include "core/spawn.h"
#include "protocol/base_url.h"
#include "protocol/server_records_json.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// "expires_in" when the start reply carries none we can use.
constexpr std::chrono::seconds kDefaultSignInLifetime{600};
// A browser sign-in never waits longer than a day, whatever the server says: this also keeps
// now + the lifetime far inside the monotonic clock's range.
constexpr std::chrono::seconds kLongestSignInLifetime{86'400};

// A missing member, one that is not a string and a reply that is not an object all give nullopt,
// so callers handle a malformed reply in one place and no JSON exception is thrown.
std::optional<std::string> text_member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a web page goes to the desktop's opener: an address of another scheme (file:, a
// registered handler's) from the server, or from anyone on the path to an http:// server, would
// open local files or start other programs. Absolute http or https with a host, nothing that
// could end the address early or split it.
bool is_web_page(std::string_view url) {
  auto starts_with_scheme = [&](std::string_view scheme) {
    // Keeps url[i] in range below, since the address may be shorter than the scheme.
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      const char c = url[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return false;
    }
    return true;
  };
  std::size_t rest = 0;
  if (starts_with_scheme("https://")) {
    rest = 8;
  } else if (starts_with_scheme("http://")) {
    rest = 7;
  } else {
    return false;
  }
  // Refuses spaces, control characters and DEL anywhere in the address, not just in the host.
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  const std::size_t host_end = url.find_first_of("/?#", rest);
  return (host_end == std::string_view::npos ? url.size() : host_end) > rest;
}

const char* provider_word(OAuthProvider provider) {
  return provider == OAuthProvider::Facebook ? "facebook" : "google";
}

// The temporary lock lasts only for this comparison, so the answer can be out of date on return.
// It serves to stop polling early; finish_sign_in repeats the check under the lock that guards its
// writes.
bool generation_moved_on(const SharedState& shared, std::uint64_t generation) {
  return shared.lock()->session_generation != generation;
}

// Forgets the board of the previous session; the next refresh is due at once.
void reset_board(BoardState& board) {
  board = BoardState{};
}

}  // namespace

// Claims the single sign-in slot. The status check, the Busy mark and the new generation happen
// under one lock, so two callers cannot both start. An unusable server address leaves the
// generation as it was and shows the error as the status.
std::optional<SignInStart> begin_sign_in(const SharedState& shared) {
  auto state = shared.lock();
  const RequestStatus::Kind kind = state->sign_in_status.kind;
  // Done counts as running too: oauth_sign_in sets it while the browser page is open and being
  // polled. After a failure the status is neither, so another try is allowed.
  if (kind == RequestStatus::Kind::Busy || kind == RequestStatus::Kind::Done) return std::nullopt;
  auto base_url = api_base_url();
  if (!base_url) {
    state->sign_in_status = RequestStatus::failed(base_url.error());
    return std::nullopt;
  }
  state->sign_in_status = RequestStatus::busy();
  // With the counter at 4 this sign-in becomes 5; a sign-out then makes it 6, and the worker still
  // holding 5 finds that it was cancelled.
  ++state->session_generation;
  return SignInStart{std::move(*base_url), state->session_generation};
}

void spawn_sign_in(const SharedState& shared, WindowLink window, std::string path,
                   nlohmann::json body, std::chrono::milliseconds timeout) {
  auto start = begin_sign_in(shared);
  if (!start) return;
  // The thread is detached, so it owns everything it uses; the lambda is mutable so that the
  // captures can be moved on to the worker.
  spawn_detached([shared, window = std::move(window), base_url = std::move(start->base_url),
                  generation = start->generation, path = std::move(path), body = std::move(body),
                  timeout]() mutable {
    sign_in_worker(std::move(shared), std::move(window), std::move(base_url), generation,
                   std::move(path), std::move(body), timeout);
  });
}

void sign_in_worker(SharedState shared, WindowLink window, std::string base_url,
                    std::uint64_t generation, std::string path, nlohmann::json body,
                    std::chrono::milliseconds timeout) {
  auto reply = api_request(base_url, "POST", path, std::nullopt, body, timeout);
  SignInResult result = reply ? parse_session_reply(*reply) : SignInResult(reply.error().message);
  finish_sign_in(shared, window, generation, std::move(result));
}

// Expects "token" beside a "user" record; if either is unusable the result is an error text, so no
// half-filled session reaches finish_sign_in.
SignInResult parse_session_reply(const nlohmann::json& reply) {
  auto token = text_member(reply, "token");
  if (!token) return std::string("The server sent no sign-in token.");
  auto account = decode_reply<Account>(reply, "user");
  if (!account) return account.error().message;
  return SignedIn{std::move(*token), account.value()};
}

// Gives 600 s for a missing, negative, fractional or non-numeric value. 900 stays 900, 100000 is
// cut to 86400, and 0 is kept, which makes the sign-in time out before its first poll.
std::chrono::seconds sign_in_lifetime(const nlohmann::json& start) {
  if (!start.is_object()) return kDefaultSignInLifetime;
  auto it = start.find("expires_in");
  if (it == start.end()) return kDefaultSignInLifetime;
  if (it->is_number_unsigned()) {
    const auto seconds = it->get<std::uint64_t>();
    // Compared while still unsigned: a value above the signed 64-bit range would turn negative in
    // the cast below.
    if (seconds >= static_cast<std::uint64_t>(kLongestSignInLifetime.count())) {
      return kLongestSignInLifetime;
    }
    return std::chrono::seconds(static_cast<std::int64_t>(seconds));
  }
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    return std::min(std::chrono::seconds(it->get<std::int64_t>()), kLongestSignInLifetime);
  }
  return kDefaultSignInLifetime;
}

void oauth_worker(SharedState shared, WindowLink window, std::string base_url,
                  OAuthProvider provider, std::uint64_t generation,
                  std::chrono::milliseconds timeout, std::chrono::milliseconds poll_interval) {
  SignInResult result =
      oauth_sign_in(shared, window, base_url, provider, generation, timeout, poll_interval);
  finish_sign_in(shared, window, generation, std::move(result));
}

// Asks the server for a ticket and a page, opens the page, then polls with the ticket until the
// server reports an end, the lifetime runs out or the generation moves on. It blocks its thread
// throughout and leaves storing the result to the caller.
SignInResult oauth_sign_in(const SharedState& shared, const WindowLink& window,
                           const std::string& base_url, OAuthProvider provider,
                           std::uint64_t generation, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds poll_interval) {
  const nlohmann::json start_body = {{"provider", provider_word(provider)}};
  auto start =
      api_request(base_url, "POST", "/v1/auth/oauth/start", std::nullopt, start_body, timeout);
  if (!start) return start.error().message;
  auto ticket = text_member(*start, "ticket");
  if (!ticket) return std::string("The server did not start the sign-in.");
  auto page = text_member(*start, "url");
  if (!page || !is_web_page(*page)) return std::string("The server sent no sign-in page.");
  const std::chrono::seconds lifetime = sign_in_lifetime(*start);

  {
    auto state = shared.lock();
    // Checked under the same lock that publishes the page, so a sign-in cancelled during the start
    // request neither overwrites the newer status nor opens a browser.
    if (state->session_generation != generation) return std::string("Cancelled.");
    state->sign_in_status = RequestStatus::done(*page);
  }
  window.open_address(*page);
  window.repaint();

  const Instant deadline = monotonic_now() + lifetime;
  const nlohmann::json poll_body = {{"ticket", *ticket}};
  for (;;) {
    // Tested before the sleep and not during a request, so the wait can overrun the deadline by
    // one interval and one request.
    if (monotonic_now() >= deadline) return std::string("The sign-in timed out. Try again.");
    std::this_thread::sleep_for(poll_interval);  // resumes after a signal for the rest
    if (generation_moved_on(shared, generation)) return std::string("Cancelled.");
    auto poll =
        api_request(base_url, "POST", "/v1/auth/oauth/poll", std::nullopt, poll_body, timeout);
    // One failed poll ends the whole sign-in; there is no retry.
    if (!poll) return poll.error().message;
    const auto status = text_member(*poll, "status");
    // A missing status compares unequal to all three words and ends as an unexpected reply.
    if (status == "pending") continue;
    if (status == "ready") return parse_session_reply(*poll);
    if (status == "failed") {
      auto error = text_member(*poll, "error");
      return error ? std::move(*error) : std::string("The sign-in did not finish.");
    }
    return std::string("Unexpected reply from the server.");
  }
}

// Both kinds of sign-in end here. The generation check and all the writes share one lock, so a
// sign-out cannot slip in between and be undone.
void finish_sign_in(const SharedState& shared, const WindowLink& window, std::uint64_t generation,
                    SignInResult result) {
  {
    auto state = shared.lock();
    // A sign-in that was cancelled or overtaken leaves no trace.
    if (state->session_generation != generation) return;
    if (auto* message = std::get_if<std::string>(&result)) {
      state->sign_in_status = RequestStatus::failed(std::move(*message));
    } else {
      auto& signed_in = std::get<SignedIn>(result);
      const Account& user = signed_in.account;
      AccountConfig account;
      account.token = std::move(signed_in.token);
      account.server = current_base_url_or_built_in();
      account.display_name = user.display_name;
      account.bio = user.bio;
      account.avatar = user.avatar;
      account.email = user.email;
      account.provider = user.provider;
      account.show_on_leaderboard = user.show_on_leaderboard;
      account.last_sync = std::nullopt;
      // Carried over from the old account, so it has to be read before the assignment below
      // replaces that account.
      account.sync_goals = state->config.account.sync_goals;
      state->config.account = std::move(account);
      if (state->persist) save_config(state->config);
      state->sign_in_status = RequestStatus::idle();
      state->sync_status = RequestStatus::idle();
      reset_board(state->board);
      // Queued before the lock is released, so whoever takes the request finds the new account
      // already in place.
      enqueue_request(*state, request::Sync{});
    }
  }
  window.repaint();
}

// The caller must hold the lock. A fresh account record drops the token and profile while the two
// copied preferences survive, and the raised generation makes a sign-in still under way discard
// its result.
void sign_out_locally(AppState& state) {
  AccountConfig account;
  account.show_on_leaderboard = state.config.account.show_on_leaderboard;
  account.sync_goals = state.config.account.sync_goals;
  state.config.account = std::move(account);
  if (state.persist) save_config(state.config);
  state.sync_status = RequestStatus::idle();
  state.sign_in_status = RequestStatus::idle();
  ++state.session_generation;
  reset_board(state.board);
  state.profile_stack.clear();
  state.bio_error.reset();
}

void spawn_sign_out(const SharedState& shared, WindowLink window, bool delete_account,
                    std::chrono::milliseconds timeout) {
  std::optional<std::string> base_url;
  std::string token;
  {
    auto state = shared.lock();
    if (auto url = api_base_url()) base_url = std::move(*url);
    // Copied before sign_out_locally wipes it; the server request needs the old token.
    token = state->config.account.token;
    sign_out_locally(*state);
  }
  window.repaint();
  // With an invalid server address the server is not told; the local sign-out stands.
  if (!base_url) return;
  spawn_detached([base_url = std::move(*base_url), token = std::move(token), delete_account,
                  timeout]() mutable {
    sign_out_worker(std::move(base_url), std::move(token), delete_account, timeout);
  });
}

void sign_out_worker(std::string base_url, std::string token, bool delete_account,
                     std::chrono::milliseconds timeout) {
  // The outcome is not read: the user is already signed out here.
  if (delete_account) {
    (void)api_request(base_url, "DELETE", "/v1/me", token, std::nullopt, timeout);
  } else {
    (void)api_request(base_url, "POST", "/v1/auth/signout", token, std::nullopt, timeout);
  }
}

// Any failure leaves the previous list in place and shows no error. No generation is checked, so
// the list is stored whatever happened to the session meanwhile.
void providers_worker(SharedState shared, WindowLink window, std::string base_url,
                      std::chrono::milliseconds timeout) {
  auto reply =
      api_request(base_url, "GET", "/v1/auth/providers", std::nullopt, std::nullopt, timeout);
  if (!reply) return;
  auto providers = decode_record<Providers>(*reply);
  if (!providers) return;
  // The temporary lock ends with this statement, before the repaint.
  shared.lock()->providers = std::move(*providers);
  window.repaint();
}

}  // namespace quill
