#pragma once
// The records that the program's server sends, as plain values. Decoding them from replies is
// the online client's job.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/day_key.h"

namespace quill {

// One row of the daily board.
struct Entry {
  std::optional<std::uint32_t> rank;
  std::string name;
  std::uint32_t minutes = 0;
  std::uint32_t sessions = 0;
  bool you = false;
  std::optional<std::string> avatar;  // picture path on the server
  std::optional<std::string> id;      // player id
  std::uint32_t hearts = 0;
  bool hearted = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The board of one day.
struct Leaderboard {
  Day day{};
  std::vector<Entry> entries;
  std::optional<Entry> you;  // the user's own row
  std::uint32_t players = 0;
  friend bool operator==(const Leaderboard&, const Leaderboard&) = default;
};

// The hearts given to one player on one day.
struct HeartSent {
  std::string id;
  std::string name;
  std::optional<std::string> avatar;
  std::uint32_t count = 0;
  friend bool operator==(const HeartSent&, const HeartSent&) = default;
};

// One day of a profile's heart history.
struct HeartDay {
  Day day{};
  std::vector<HeartSent> sent;
  friend bool operator==(const HeartDay&, const HeartDay&) = default;
};

struct PlayerProfile {
  std::string id;
  std::string name;
  std::optional<std::string> avatar;
  std::string bio;
  bool you = false;
  std::vector<HeartDay> days;
  friend bool operator==(const PlayerProfile&, const PlayerProfile&) = default;
};

// The sign-in methods the server offers.
struct Providers {
  bool email = false;
  bool google = false;
  bool facebook = false;
  friend bool operator==(const Providers&, const Providers&) = default;
};

// The signed-in account as the server reports it.
struct Account {
  std::string display_name;
  std::optional<std::string> email;
  std::string provider;  // the server's word for how the account signs in
  bool show_on_leaderboard = false;
  std::optional<std::string> avatar;
  std::string bio;
  friend bool operator==(const Account&, const Account&) = default;
};

}  // namespace quill
