#pragma once
// Fixed, repeatable demo content for capture mode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "protocol/server_records.h"
#include "records/history.h"

namespace quill {

struct DemoRow {
  std::string_view name;
  std::uint32_t minutes;
  std::uint32_t sessions;
};

struct StoryRival {
  std::string_view name;
  std::uint32_t minutes;
  std::uint32_t hearts_last;   // at story position 6
  std::uint32_t hearts_early;  // at positions 1 to 5
};

struct DemoHeart {
  std::string_view name;
  std::uint32_t count;
};

// Marsaglia's xorshift32.
class Xorshift32 {
 public:
  explicit Xorshift32(std::uint32_t seed = 0x2545F491u) : x_(seed) {}
  std::uint32_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }

 private:
  std::uint32_t x_;
};

// 150 generated days ending today, device "demo", 25 minutes a session.
History demo_history(Day today);
GoalLog demo_goals(Day today);

std::vector<Entry> demo_leaderboard_rows(const std::vector<DemoRow>& rows, std::size_t start);
std::vector<Entry> story_leaderboard_rows(const std::vector<StoryRival>& rivals,
                                          bool last_position);
std::vector<HeartSent> demo_heart_sent_rows(const std::vector<DemoHeart>& hearts);
void sort_entries_by_minutes(std::vector<Entry>& entries);

// The six-player demo board, ranked as listed.
std::vector<Entry> demo_board();
// The board on which the user holds place `position` (0 counts as 1, above 6 as 6).
std::vector<Entry> story_board(std::uint32_t position);

ProfileView demo_player_profile(Day day);

}  // namespace quill
