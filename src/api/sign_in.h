#pragma once
// Making and ending the session with the program's server: e-mail and browser sign-in, the
// local sign-out that every 401 also ends in, and the sign-in methods the server offers.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/window_link.h"
#include "core/app_state.h"
#include "core/shared_state.h"
#include "protocol/api_request.h"
#include "protocol/server_records.h"

namespace quill {

// The time between two polls of a browser sign-in; tests pass a shorter one.
inline constexpr std::chrono::milliseconds kSignInPollInterval{2000};

struct SignedIn {
  std::string token;
  Account account;
};
// A session, or the message of a failed sign-in.
using SignInResult = std::variant<SignedIn, std::string>;

struct SignInStart {
  std::string base_url;
  std::uint64_t generation = 0;
};

std::optional<SignInStart> begin_sign_in(const SharedState& shared);
void spawn_sign_in(const SharedState& shared, WindowLink window, std::string path,
                   nlohmann::json body, std::chrono::milliseconds timeout);
void sign_in_worker(SharedState shared, WindowLink window, std::string base_url,
                    std::uint64_t generation, std::string path, nlohmann::json body,
                    std::chrono::milliseconds timeout);
void oauth_worker(SharedState shared, WindowLink window, std::string base_url,
                  OAuthProvider provider, std::uint64_t generation,
                  std::chrono::milliseconds timeout,
                  std::chrono::milliseconds poll_interval = kSignInPollInterval);
SignInResult oauth_sign_in(const SharedState& shared, const WindowLink& window,
                           const std::string& base_url, OAuthProvider provider,
                           std::uint64_t generation, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds poll_interval = kSignInPollInterval);
SignInResult parse_session_reply(const nlohmann::json& reply);
// How long a browser sign-in waits: the start reply's "expires_in" when it is a non-negative
// integer (at most a day), else 600 seconds.
std::chrono::seconds sign_in_lifetime(const nlohmann::json& start_reply);
void finish_sign_in(const SharedState& shared, const WindowLink& window, std::uint64_t generation,
                    SignInResult result);

// Forgets the session here; the caller holds the mutex.
void sign_out_locally(AppState& state);
void spawn_sign_out(const SharedState& shared, WindowLink window, bool delete_account,
                    std::chrono::milliseconds timeout);
void sign_out_worker(std::string base_url, std::string token, bool delete_account,
                     std::chrono::milliseconds timeout);
void providers_worker(SharedState shared, WindowLink window, std::string base_url,
                      std::chrono::milliseconds timeout);

}  // namespace quill
