#pragma once
// Keeps the history, and the goal log when the user allows it, the same on every computer of the
// account: the whole records go to the server and its merged records are merged back.
#include <chrono>
#include <optional>
#include <string>

#include "api/http_client.h"
#include "api/window_link.h"
#include "core/shared_state.h"
#include "protocol/api_error.h"
#include "records/history.h"

namespace quill {

struct SyncReply {
  History history;
  std::optional<GoalLog> goals;
};

ApiResult<SyncReply> sync_request(const std::string& base_url, const std::string& token,
                                  const History& history, const std::optional<GoalLog>& goals,
                                  std::chrono::milliseconds timeout = kApiTimeout);

// The merged records of a sync reply: its "history", and its "goals" unless null or missing; a
// fault becomes "The server sent data the app could not read: ...".
ApiResult<SyncReply> read_sync_reply(const nlohmann::json& reply);

void sync_worker(std::string base_url, std::string token, History history,
                 std::optional<GoalLog> goals, SharedState shared, WindowLink window,
                 std::chrono::milliseconds timeout = kApiTimeout);

}  // namespace quill
