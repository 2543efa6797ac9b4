#pragma once
// Everything that more than one thread touches. It lives behind the one mutex of SharedState.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/phase.h"
#include "core/sound_channel.h"
#include "core/texture_handle.h"
#include "protocol/api_request.h"
#include "protocol/release.h"
#include "protocol/request_status.h"
#include "protocol/server_records.h"
#include "records/config.h"
#include "records/history.h"

namespace quill {

// The daily leaderboard and its refresh bookkeeping.
struct BoardState {
  std::optional<Leaderboard> leaderboard;
  std::optional<std::string> error;   // text of the last failed board or heart request
  std::optional<Instant> fetched_at;  // last board reply, success or failure; nothing = due now
  std::optional<Instant> last_heart_at;
  bool loading = false;  // a board request is running
  bool visible = false;  // the Leaderboard page shows the board (every frame)
};

// One opened player profile; the last of the stack is shown.
struct ProfileView {
  std::string id;
  std::optional<PlayerProfile> profile;
  std::optional<std::string> error;
  friend bool operator==(const ProfileView&, const ProfileView&) = default;
};

// An entry of the picture cache: the texture, or a download that is waiting or failed. A
// waiting or failed address is not asked for again while its entry stands.
struct PicturePending {};
struct PictureFailed {};
using PictureEntry = std::variant<TextureHandle, PicturePending, PictureFailed>;

struct AppState {
  RequestStatus sync_status;
  RequestStatus sign_in_status;
  std::optional<SoundSender> sound_sender;
  Config config;
  std::string goal;
  std::deque<ApiRequest> request_queue;
  std::vector<ProfileView> profile_stack;
  BoardState board;
  std::optional<std::string> avatar_error;
  std::optional<std::string> bio_error;
  UpdateState update_state;
  Duration remaining{};  // time left while paused; stale while running
  Duration focus_elapsed{};
  std::optional<Instant> goal_done_at;
  std::optional<Instant> deadline;  // set exactly while running
  std::optional<Instant> credited_at;
  std::optional<Instant> last_sync_at;
  std::map<std::string, PictureEntry> picture_cache;
  History history;
  GoalLog goal_log;
  std::uint64_t last_tick_second = 0;
  std::uint64_t session_generation = 0;
  std::uint32_t round = 1;  // 1-based focus round within the cycle
  std::uint32_t credited_minutes = 0;
  bool running = false;
  bool goal_done = false;
  bool round_untouched = true;
  bool activity_visible = false;
  bool install_requested = false;
  bool notifications_allowed = false;
  bool persist = false;  // false in capture mode: nothing saved, no automatic request
  Phase phase = Phase::Focus;
  std::optional<Providers> providers;
};

// The state of a fresh run: the first focus round set up, nothing queued, the goal log empty.
// `persist` and `notifications_allowed` are on exactly when a sound sender is given.
AppState new_app_state(Config config, History history, std::optional<SoundSender> sound_sender);

}  // namespace quill
