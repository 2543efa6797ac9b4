/*
 * Posts the whole history, and the goal log when one is given, to the server and merges the reply
 * into the shared state. sync_worker calls sync_request, which hands the reply to read_sync_reply,
 * and a fault in either comes back as an ApiError. The request runs on the worker's own copies, so
 * the mutex is taken only afterwards, to store the outcome.
 */
#include "api/sync.h"

#include <ctime>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/sign_in.h"
#include "core/clock.h"
#include "records/day_key.h"

namespace quill {
namespace {

constexpr const char* kUnreadable = "The server sent data the app could not read: ";

// The local date and time of now, as the settings keep the last sync.
std::string local_minute_text() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // POSIX does not require localtime_r to look at the time zone again, so the reload has to come
  // first.
  reload_time_zone();
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

}  // namespace

ApiResult<SyncReply> sync_request(const std::string& base_url, const std::string& token,
                                  const History& history, const std::optional<GoalLog>& goals,
                                  std::chrono::milliseconds timeout) {
  nlohmann::json body = nlohmann::json::object();
  // The key is sent even without a goal log, as null.
  body["goals"] = goals ? goal_log_to_value(*goals) : nlohmann::json(nullptr);
  body["history"] = history_to_value(history);
  auto reply = api_request(base_url, "POST", "/v1/sync", token, body, timeout);
  if (!reply) return reply.error();
  return read_sync_reply(*reply);
}

ApiResult<SyncReply> read_sync_reply(const nlohmann::json& value) {
  // Stands in for a missing key or a reply that is no object, so history_from_value judges a
  // missing history as null and missing goals are skipped.
  static const nlohmann::json null_value;
  const nlohmann::json* history_value = &null_value;
  const nlohmann::json* goals_value = &null_value;
  if (value.is_object()) {
    if (auto it = value.find("history"); it != value.end()) history_value = &*it;
    if (auto it = value.find("goals"); it != value.end()) goals_value = &*it;
  }
  auto merged_history = history_from_value(*history_value);
  if (!merged_history) return ApiError{kUnreadable + merged_history.error()};
  SyncReply out{std::move(*merged_history), std::nullopt};
  if (!goals_value->is_null()) {
    auto merged_goals = goal_log_from_value(*goals_value);
    // Unreadable goals fail the whole reply, so the history read above is not merged either.
    if (!merged_goals) return ApiError{kUnreadable + merged_goals.error()};
    out.goals = std::move(*merged_goals);
  }
  return out;
}

void sync_worker(std::string base_url, std::string token, History history,
                 std::optional<GoalLog> goals, SharedState shared, WindowLink window,
                 std::chrono::milliseconds timeout) {
  auto reply = sync_request(base_url, token, history, goals, timeout);
  {
    auto state = shared.lock();
    // Set on failure too, whereas account.last_sync below moves only on success.
    state->last_sync_at = monotonic_now();
    if (!reply) {
      state->sync_status = RequestStatus::failed(reply.error().message);
      if (reply.error().signed_out) sign_out_locally(*state);
    } else {
      SyncReply& merged = reply.value();
      // The shared history may have changed since the copy was sent, so the reply is merged into
      // it and does not replace it.
      merge_history(state->history, merged.history);
      if (state->persist) save_history(state->history);
      // The server's goal log is merged even when this computer does not send its own.
      if (merged.goals) {
        merge_goals(state->goal_log, *merged.goals);
        if (state->persist) save_goals(state->goal_log);
      }
      state->config.account.last_sync = local_minute_text();
      if (state->persist) save_config(state->config);
      state->sync_status = RequestStatus::done(
          "Synced \u00b7 " + std::to_string(all_time_totals(state->history).sessions) +
          " sessions in total");
      state->board.fetched_at.reset();  // the board may have changed: refresh it at once
    }
  }
  // Called after the guard's scope has ended, so the window's callback does not run under the
  // mutex.
  window.repaint();
}

}  // namespace quill
