#pragma once
// The queue of server requests in AppState and the small producers of requests. Every function
// here is called with the state's mutex held.
#include <deque>
#include <optional>
#include <string>

#include "core/app_state.h"

namespace quill {

// Appends the request unless an equal one already waits.
void enqueue_request(AppState& state, ApiRequest request);
bool queue_contains(const std::deque<ApiRequest>& queue, const ApiRequest& request);
// A Sync, while persist is on and the user is signed in on the current server.
void queue_sync(AppState& state);
// Shows the player's profile: back to it when it is already open, else a new one (fetched while
// persist is on).
void open_player_profile(AppState& state, const std::string& player_id);
// The texture of a profile picture when it has arrived. An address met for the first time is
// marked waiting and, while persist is on, asked for.
std::optional<TextureHandle> picture_texture(AppState& state,
                                             const std::optional<std::string>& address);

}  // namespace quill
