#pragma once
// The signed-in account kept in step with the server, and players' pictures brought in. Each
// thread makes its call without the shared state's mutex and takes it only to store the outcome.
#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "api/http_client.h"
#include "api/window_link.h"
#include "core/shared_state.h"
#include "protocol/api_error.h"

namespace quill {

void profile_worker(std::string base_url, std::string token, std::string display_name,
                    bool show_on_leaderboard, SharedState shared, WindowLink window,
                    std::chrono::milliseconds timeout = kApiTimeout);
void bio_worker(std::string base_url, std::string token, std::string new_bio,
                std::string previous_bio, SharedState shared, WindowLink window,
                std::chrono::milliseconds timeout = kApiTimeout);
void account_worker(std::string base_url, std::string token, SharedState shared, WindowLink window,
                    std::chrono::milliseconds timeout = kApiTimeout);
void avatar_upload_worker(std::string base_url, std::string token, std::filesystem::path file,
                          SharedState shared, WindowLink window,
                          std::chrono::milliseconds timeout = kApiTimeout);
void avatar_remove_worker(std::string base_url, std::string token, SharedState shared,
                          WindowLink window, std::chrono::milliseconds timeout = kApiTimeout);
void picture_worker(std::string base_url, std::string path, SharedState shared, WindowLink window,
                    std::chrono::milliseconds timeout = kApiTimeout);

// Stores the outcome of either avatar call, then asks for a repaint.
void apply_avatar_result(const SharedState& shared, const WindowLink& window,
                         const ApiResult<nlohmann::json>& outcome);

}  // namespace quill
