/*
 * Queues server requests and keeps the profile stack and picture cache that give rise to them. The
 * producers go through enqueue_request, which drops a request equal to one still waiting; once
 * that one has left the queue, an equal one can be added again.
 */
#include "core/request_queue.h"

#include <algorithm>

#include "protocol/session.h"

namespace quill {

bool queue_contains(const std::deque<ApiRequest>& queue, const ApiRequest& request) {
  return std::find(queue.begin(), queue.end(), request) != queue.end();
}

void enqueue_request(AppState& state, ApiRequest request) {
  if (queue_contains(state.request_queue, request)) return;
  state.request_queue.push_back(std::move(request));
}

void queue_sync(AppState& state) {
  if (state.persist && signed_in_here(state.config.account))
    enqueue_request(state, request::Sync{});
}

void open_player_profile(AppState& state, const std::string& player_id) {
  auto& stack = state.profile_stack;
  const auto it = std::find_if(stack.begin(), stack.end(),
                               [&](const ProfileView& view) { return view.id == player_id; });
  if (it != stack.end()) {
    // With A, B and C open, asking for A drops B and C and shows A again without a new fetch.
    stack.erase(it + 1, stack.end());
    return;
  }
  stack.push_back(ProfileView{player_id, std::nullopt, std::nullopt});
  if (state.persist) enqueue_request(state, request::FetchPlayer{player_id});
}

std::optional<TextureHandle> picture_texture(AppState& state,
                                             const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  const auto it = state.picture_cache.find(*address);
  if (it != state.picture_cache.end()) {
    if (const auto* texture = std::get_if<TextureHandle>(&it->second)) return *texture;
    return std::nullopt;
  }
  // Recorded before any reply, so repeated calls for this address find the entry and queue nothing
  // more.
  state.picture_cache.emplace(*address, PicturePending{});
  if (state.persist) enqueue_request(state, request::LoadPicture{*address});
  return std::nullopt;
}

}  // namespace quill
