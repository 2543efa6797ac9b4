#pragma once
// The user's settings (config.json) and the online account inside them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/theme.h"

namespace quill {

struct AccountConfig {
  std::optional<std::string> server;
  std::string token;  // live only: kept in the credential store, written empty to the file
  std::string display_name;
  std::optional<std::string> avatar;
  std::string bio;
  std::optional<std::string> email;
  std::optional<std::string> provider;
  bool show_on_leaderboard = true;
  std::optional<std::string> last_sync;  // "%Y-%m-%d %H:%M", local time
  bool sync_goals = false;
  friend bool operator==(const AccountConfig&, const AccountConfig&) = default;
};

struct Config {
  std::uint32_t focus_min = 25;
  std::uint32_t short_break_min = 5;
  std::uint32_t long_break_min = 15;
  std::uint32_t rounds = 4;
  bool always_on_top = false;
  bool auto_start_focus = false;
  bool auto_start_break = true;
  bool tick_sound_focus = false;
  bool tick_sound_break = false;
  bool notify_focus_end = true;
  bool notify_break_end = true;
  bool minimize_to_tray = false;
  bool close_to_tray = false;
  float volume = 0.7f;
  bool muted = false;
  std::string theme = "Sky Sketch";
  std::vector<Theme> custom_themes;
  AccountConfig account;
  std::string device_id;
  std::string update_notified;
  // Every key equal; volume as floats (NaN never equal).
  friend bool operator==(const Config&, const Config&) = default;
};

void reset_durations(Config& config);

class SessionTokenKeeper;

// Reads config.json, then settles the session token, renames a legacy theme name and makes a
// device id, saving where needed.
Config load_config();
Config load_config(SessionTokenKeeper& tokens);
// Writes config.json (mode 0600) with an empty token and hands the live token to the keeper,
// which updates the credential store on its own thread: the save never waits for the store.
void save_config(const Config& config);
void save_config(const Config& config, SessionTokenKeeper& tokens);

}  // namespace quill
