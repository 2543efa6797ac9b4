#pragma once
// Focus statistics per day and device, and the goals ticked off per day.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/day_key.h"
#include "records/record_reader.h"

namespace quill {

struct DayStat {
  std::uint32_t sessions = 0;
  std::uint32_t minutes = 0;
  friend bool operator==(const DayStat&, const DayStat&) = default;
};

struct History {
  std::map<Day, std::map<std::string, DayStat>> days;
  friend bool operator==(const History&, const History&) = default;
};

struct GoalLog {
  std::map<Day, std::vector<std::string>> days;
  friend bool operator==(const GoalLog&, const GoalLog&) = default;
};

struct Totals {
  std::uint32_t sessions = 0;
  std::uint32_t minutes = 0;
  friend bool operator==(const Totals&, const Totals&) = default;
};

Totals day_totals(const History& history, Day day);
Totals all_time_totals(const History& history);
std::uint32_t day_streak(const History& history, Day today);
DayStat& day_stat_mut(History& history, Day day, const std::string& device_id);
void merge_history(History& local, const History& incoming);

void add_goal_done(GoalLog& log, Day day, const std::string& text);
bool remove_goal_done(GoalLog& log, const std::string& text);
void merge_goals(GoalLog& local, const GoalLog& incoming);

// history.json and goals.json in the data folder: defaults when missing, set aside when unreadable.
History load_history();
void save_history(const History& history);
GoalLog load_goals();
void save_goals(const GoalLog& log);

// File forms (history.json, goals.json).
records::Status read_history(const json::Value& v, History& out);
records::Status read_goal_log(const json::Value& v, GoalLog& out);
std::string history_to_text(const History& history);
std::string goal_log_to_text(const GoalLog& log);

// Generic JSON value forms used by the sync.
nlohmann::json history_to_value(const History& history);
nlohmann::json goal_log_to_value(const GoalLog& log);
Result<History> history_from_value(const nlohmann::json& value);
Result<GoalLog> goal_log_from_value(const nlohmann::json& value);

}  // namespace quill
