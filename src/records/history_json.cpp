// history.json and goals.json, and the generic JSON values the sync sends and receives.
#include <nlohmann/json.hpp>

#include "records/history.h"
#include "records/json_pretty.h"
#include "records/record_file.h"

namespace quill {

using json::Value;
using records::Field;
using records::Status;

namespace {

// Both fields are written straight into the caller's struct, so after an error it may be half
// filled and has to be dropped.
Status read_day_stat(const Value& v, DayStat& out) {
  const Field fields[] = {
      {"sessions", true, [&](const Value& x) { return records::next_u32_value(x, out.sessions); }},
      {"minutes", true, [&](const Value& x) { return records::next_u32_value(x, out.minutes); }},
  };
  return records::read_record(v, "struct DayStat", fields);
}

// A map keyed by day: the later of two equal date keys wins.
template <class T>
Status read_days(const Value& v, std::map<Day, T>& out, Status (*read_day)(const Value&, T&)) {
  if (v.kind != Value::Kind::Object) return records::invalid_type(v, "a map");
  for (const auto& [key, member] : v.members) {
    auto day = parse_day_key(key);
    if (!day) return "invalid date key \"" + key + "\"";
    // Each member starts from an empty value, because read_goal_list appends to what it is given.
    T value{};
    if (auto err = read_day(member, value)) return err;
    out.insert_or_assign(*day, std::move(value));
  }
  return std::nullopt;
}

// A repeated device id replaces the earlier entry; the two counts are not added up.
Status read_devices(const Value& v, std::map<std::string, DayStat>& out) {
  if (v.kind != Value::Kind::Object) return records::invalid_type(v, "a map");
  for (const auto& [id, member] : v.members) {
    DayStat stat;
    if (auto err = read_day_stat(member, stat)) return err;
    out.insert_or_assign(id, stat);
  }
  return std::nullopt;
}

// Order and repeated texts are kept as they stand in the array.
Status read_goal_list(const Value& v, std::vector<std::string>& out) {
  if (v.kind != Value::Kind::Array) return records::invalid_type(v, "a sequence");
  for (const auto& item : v.items) {
    std::string text;
    if (auto err = records::read_string(item, text)) return err;
    out.push_back(std::move(text));
  }
  return std::nullopt;
}

// Works for any record whose days member is a map keyed by Day; the callback must write exactly
// one value, since a key has just been written. The map's order puts the days in ascending date
// order.
template <class Record>
void write_days(json::PrettyWriter& w, const Record& record,
                void (*write_day)(json::PrettyWriter&,
                                  const typename decltype(Record::days)::mapped_type&)) {
  w.begin_object();
  w.key("days");
  w.begin_object();
  for (const auto& [day, value] : record.days) {
    w.key(day_key(day));
    write_day(w, value);
  }
  w.end_object();
  w.end_object();
}

// Devices come out in the map's key order, so equal histories give identical text.
void write_devices(json::PrettyWriter& w, const std::map<std::string, DayStat>& devices) {
  w.begin_object();
  for (const auto& [id, stat] : devices) {
    w.key(id);
    w.begin_object();
    w.key("sessions");
    w.u32(stat.sessions);
    w.key("minutes");
    w.u32(stat.minutes);
    w.end_object();
  }
  w.end_object();
}

void write_goal_list(json::PrettyWriter& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const auto& t : texts) w.string(t);
  w.end_array();
}

}  // namespace

// Serves both the file text and the sync's generic values, so the two sources meet the same
// checks.
Status read_history(const Value& v, History& out) {
  const Field fields[] = {
      {"days", false, [&](const Value& x) { return read_days(x, out.days, &read_devices); }},
  };
  return records::read_record(v, "struct History", fields);
}

Status read_goal_log(const Value& v, GoalLog& out) {
  const Field fields[] = {
      {"days", false, [&](const Value& x) { return read_days(x, out.days, &read_goal_list); }},
  };
  return records::read_record(v, "struct GoalLog", fields);
}

std::string history_to_text(const History& history) {
  json::PrettyWriter w;
  write_days(w, history, &write_devices);
  return w.take();
}

std::string goal_log_to_text(const GoalLog& log) {
  json::PrettyWriter w;
  write_days(w, log, &write_goal_list);
  return w.take();
}

// A missing file never reaches the callback, and the empty history is returned.
History load_history() {
  History history;
  load_record_file("history.json", [&](std::string_view text) {
    auto read = records::read_document<History>(text, &read_history);
    // Assigned only after the whole document was read, so a file that fails halfway leaves no
    // partial days behind.
    if (read) history = std::move(*read);
    // Returning false makes load_record_file rename the file to its set-aside name, so a later
    // save does not overwrite it.
    return read.ok();
  });
  return history;
}

void save_history(const History& history) {
  save_record_file("history.json", history_to_text(history));
}

// Follows the same steps as load_history(): on a missing or rejected file the log stays empty.
GoalLog load_goals() {
  GoalLog log;
  load_record_file("goals.json", [&](std::string_view text) {
    auto read = records::read_document<GoalLog>(text, &read_goal_log);
    if (read) log = std::move(*read);
    return read.ok();
  });
  return log;
}

void save_goals(const GoalLog& log) {
  save_record_file("goals.json", goal_log_to_text(log));
}

// Gives the same shape as the file: days, then device ids, then the two counts.
nlohmann::json history_to_value(const History& history) {
  nlohmann::json days = nlohmann::json::object();
  for (const auto& [day, devices] : history.days) {
    nlohmann::json entry = nlohmann::json::object();
    for (const auto& [id, stat] : devices) {
      // nlohmann::json turns a braced list of pairs that start with a string into an object, not
      // an array.
      entry[id] = {{"minutes", stat.minutes}, {"sessions", stat.sessions}};
    }
    days[day_key(day)] = std::move(entry);
  }
  return {{"days", std::move(days)}};
}

nlohmann::json goal_log_to_value(const GoalLog& log) {
  nlohmann::json days = nlohmann::json::object();
  // The vector converts to a JSON array of strings, and an empty one to an empty array.
  for (const auto& [day, texts] : log.days) days[day_key(day)] = texts;
  return {{"days", std::move(days)}};
}

// Goes through Value to reuse the file reader; on an error the half-read history is discarded and
// only the message returned.
Result<History> history_from_value(const nlohmann::json& value) {
  History history;
  if (auto err = read_history(json::from_generic(value), history)) return Failure{*err};
  return history;
}

Result<GoalLog> goal_log_from_value(const nlohmann::json& value) {
  GoalLog log;
  if (auto err = read_goal_log(json::from_generic(value), log)) return Failure{*err};
  return log;
}

}  // namespace quill
