#pragma once
// The background check for a newer version: at start-up and then every 12 hours.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/shared_state.h"
#include "protocol/release.h"
#include "records/result.h"

namespace quill {

inline constexpr std::chrono::milliseconds kUpdateFeedTimeout{20'000};
inline constexpr std::chrono::seconds kUpdateCheckInterval{43'200};

// Where release zips and the feed live: the built-in API host's "/downloads/" folder, never the
// VANT_SERVER address.
std::string downloads_address();
// "Quillbloom/{version} ({os}; {arch})" for this build, e.g. "Quillbloom/0.6.0 (linux; x86_64)".
std::string update_user_agent();
// The product's web page, which every offer carries.
std::string product_page_address();
// The zip of this platform's bundle in the downloads folder.
inline constexpr const char* kReleaseZipName = "Quillbloom-linux-x86_64.zip";

// The feed's offer, or "no version" / "not a version" / the client's error.
Result<Release> fetch_latest_release(const std::string& downloads = downloads_address(),
                                     std::chrono::milliseconds timeout = kUpdateFeedTimeout);

// Step 3 of a check that found `offer` newer than the running version: under the caller's lock,
// announce a version not announced before and store the offer, unless an install runs or the
// same offer is already shown.
void offer_release(AppState& state, const Release& offer);

// Where a check loop looks and how long it waits; the program's defaults.
struct UpdateCheckOptions {
  std::string downloads = downloads_address();
  std::chrono::milliseconds timeout = kUpdateFeedTimeout;
  std::chrono::seconds interval = kUpdateCheckInterval;
  // Waits out the interval; a seam so that a test need not wait for real.
  std::function<void(std::chrono::seconds)> sleep = [](std::chrono::seconds s) {
    std::this_thread::sleep_for(s);
  };
};
// One check: fetch, and when the offer is newer, offer_release under the lock and a repaint.
void check_for_update_once(const SharedState& shared, std::function<void()> repaint,
                           const UpdateCheckOptions& options);
// The thread body: a check, then the interval's sleep, forever.
[[noreturn]] void update_check_loop(SharedState shared, std::function<void()> repaint,
                                    UpdateCheckOptions options);
// Starts the detached checker thread.
void spawn_update_checker(SharedState shared, std::function<void()> repaint,
                          UpdateCheckOptions options = UpdateCheckOptions{});

}  // namespace quill
