/*
 * Fetches the daily board, sends hearts and loads player profiles, and keeps the board's rows in
 * step with both the user's clicks and the server's answers. A heart can be counted locally first
 * by apply_local_heart; heart_worker then overwrites the count with the server's figure or takes
 * the local one back. The threads lock the shared state only after their call has returned, store
 * the result or the error, and request a repaint once the lock is gone.
 */
#include "api/board_requests.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/sign_in.h"
#include "protocol/server_records_json.h"

namespace quill {
namespace {

// One heart per 1.1 s across all players, so a burst of clicks cannot flood the server.
constexpr Duration kHeartCooldown = std::chrono::seconds(1) + std::chrono::milliseconds(100);

// Every row that shows the player: the board's entries and the user's own row. Rows without an
// id belong to nobody.
template <class F>
void for_each_row_of(BoardState& board, std::string_view player_id, F&& f) {
  if (!board.leaderboard) return;
  auto visit = [&](Entry& row) {
    if (row.id && *row.id == player_id) f(row);
  };
  for (Entry& row : board.leaderboard->entries) visit(row);
  // The user's own row is a separate copy, so a user who is also among the entries has both rows
  // changed and the two stay equal.
  if (board.leaderboard->you) visit(*board.leaderboard->you);
}

// A player id as one path segment: RFC 3986's unreserved characters stay, every other byte is
// written %XX.
std::string path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up do not turn negative and index kHex out of range. A
    // slash, 0x2F, gives digits 2 and 15 and is written %2F.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

std::uint32_t reply_hearts(const nlohmann::json& reply) {
  if (!reply.is_object()) return 0;
  const auto it = reply.find("hearts");
  if (it == reply.end()) return 0;
  if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  // The JSON parser stores non-negative whole numbers as unsigned; a signed one that is not
  // negative comes from a value built in code.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(it->get<std::int64_t>());
  }
  return 0;
}

bool reply_hearted(const nlohmann::json& reply) {
  if (!reply.is_object()) return false;
  const auto it = reply.find("hearted");
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

// With the last heart at 10.0 s, one at 11.0 s is refused and one at 11.1 s passes. A time before
// the last heart is refused too. The cooldown starts even if no row carries the id.
bool apply_local_heart(BoardState& board, std::string_view player_id, Instant now) {
  if (board.last_heart_at &&
      (now < *board.last_heart_at || now - *board.last_heart_at < kHeartCooldown)) {
    return false;
  }
  board.last_heart_at = now;
  for_each_row_of(board, player_id, [](Entry& row) {
    row.hearted = true;
    ++row.hearts;
  });
  return true;
}

// Sets the count instead of adding to it, so a heart already counted locally is not counted twice.
void set_player_hearts(BoardState& board, std::string_view player_id, std::uint32_t hearts,
                       bool hearted) {
  for_each_row_of(board, player_id, [&](Entry& row) {
    row.hearts = hearts;
    row.hearted = hearted;
  });
}

void undo_local_heart(BoardState& board, std::string_view player_id) {
  for_each_row_of(board, player_id, [](Entry& row) {
    // The count is unsigned: taking one from 0 would wrap to a huge number.
    if (row.hearts > 0) --row.hearts;
  });
  board.fetched_at.reset();
}

void set_board_error(BoardState& board, std::string message, Instant now) {
  board.error = std::move(message);
  // A failure gets a fetch time just as a finished fetch does.
  board.fetched_at = now;
}

void leaderboard_worker(std::string base_url, std::optional<std::string> token, Day day,
                        SharedState shared, WindowLink window, std::chrono::milliseconds timeout) {
  const ApiResult<nlohmann::json> reply = api_request(
      base_url, "GET", "/v1/leaderboard?day=" + day_key(day), token, std::nullopt, timeout);
  const ApiResult<Leaderboard> board =
      reply ? decode_reply<Leaderboard>(*reply, "") : ApiResult<Leaderboard>(reply.error());
  {
    auto state = shared.lock();
    // Cleared on success and failure alike; the dispatcher turns down further board loads while it
    // is set.
    state->board.loading = false;
    state->board.fetched_at = monotonic_now();
    if (board) {
      state->board.leaderboard = *board;
      state->board.error.reset();
    } else {
      // The last good board stays on show beside the error.
      state->board.error = board.error().message;
      if (board.error().signed_out) sign_out_locally(*state);
    }
  }
  window.repaint();
}

// Its undo takes one heart off, so it expects the local heart to have been added before the
// request was sent.
void heart_worker(std::string base_url, std::string token, Day day, std::string player_id,
                  SharedState shared, WindowLink window, std::chrono::milliseconds timeout) {
  const nlohmann::json body = {{"day", day_key(day)}, {"to", player_id}};
  const ApiResult<nlohmann::json> reply =
      api_request(base_url, "POST", "/v1/hearts", token, body, timeout);
  {
    auto state = shared.lock();
    if (reply) {
      set_player_hearts(state->board, player_id, reply_hearts(*reply), reply_hearted(*reply));
    } else {
      undo_local_heart(state->board, player_id);
      state->board.error = reply.error().message;
      if (reply.error().signed_out) sign_out_locally(*state);
    }
  }
  window.repaint();
}

// The id comes from outside this code, so it is escaped to stay a single path segment, whatever
// characters it holds.
void player_worker(std::string base_url, std::string token, std::string player_id,
                   SharedState shared, WindowLink window, std::chrono::milliseconds timeout) {
  const ApiResult<nlohmann::json> reply = api_request(
      base_url, "GET", "/v1/players/" + path_segment(player_id), token, std::nullopt, timeout);
  const ApiResult<PlayerProfile> profile =
      reply ? decode_reply<PlayerProfile>(*reply, "") : ApiResult<PlayerProfile>(reply.error());
  {
    auto state = shared.lock();
    if (!profile && profile.error().signed_out) sign_out_locally(*state);
    // Views closed meanwhile are simply not there: the reply is then dropped.
    for (ProfileView& view : state->profile_stack) {
      // The loop goes on after a match because the same player may be open in more than one view.
      if (view.id != player_id) continue;
      if (profile) {
        view.profile = *profile;
        view.error.reset();
      } else {
        // A profile loaded earlier stays in the view next to the error.
        view.error = profile.error().message;
      }
    }
  }
  window.repaint();
}

}  // namespace quill
