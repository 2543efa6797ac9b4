#pragma once
// The daily board, hearts and other players' profiles: the request threads and the operations on
// the board that the window and the threads share. The operations expect the caller to hold the
// shared state's mutex; the threads take it only to store their outcome.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/http_client.h"
#include "api/window_link.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/shared_state.h"
#include "records/day_key.h"

namespace quill {

void leaderboard_worker(std::string base_url, std::optional<std::string> token, Day day,
                        SharedState shared, WindowLink window,
                        std::chrono::milliseconds timeout = kApiTimeout);
void heart_worker(std::string base_url, std::string token, Day day, std::string player_id,
                  SharedState shared, WindowLink window,
                  std::chrono::milliseconds timeout = kApiTimeout);
void player_worker(std::string base_url, std::string token, std::string player_id,
                   SharedState shared, WindowLink window,
                   std::chrono::milliseconds timeout = kApiTimeout);

// A heart reply's "hearts": a whole, non-negative number (low 32 bits), else 0; and its
// "hearted": true only when it is the boolean true.
std::uint32_t reply_hearts(const nlohmann::json& reply);
bool reply_hearted(const nlohmann::json& reply);

// The optimistic heart, refused within the cooldown of the previous one.
bool apply_local_heart(BoardState& board, std::string_view player_id, Instant now);
void set_player_hearts(BoardState& board, std::string_view player_id, std::uint32_t hearts,
                       bool hearted);
void undo_local_heart(BoardState& board, std::string_view player_id);
void set_board_error(BoardState& board, std::string message, Instant now);

}  // namespace quill
