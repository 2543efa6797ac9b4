/*
 * Fetches the feed from the downloads folder, turns it into a Release, and stores that in the
 * shared state as an offer when its version is later than the running one. A detached thread
 * repeats the check, sleeping in between. The fetch runs without the lock; the lock is taken just
 * to store the offer and is released before the repaint is asked for. A fetch that fails, or an
 * offer that is not newer, ends the check with the state untouched.
 */
#include "update/update_check.h"

#include <thread>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/http_client.h"
#include "core/notify.h"
#include "core/program_info.h"
#include "core/spawn.h"
#include "protocol/base_url.h"
#include "records/text.h"
#include "update/version.h"

namespace quill {

namespace {

// The feed is one short object; a reply longer than this is not ours.
constexpr std::size_t kMaxFeedBytes = 65'536;

// Also the answer for a feed that is no object or whose "version" is not a string.
constexpr const char* kNoVersion = "no version";
constexpr const char* kNotAVersion = "not a version";

#if defined(__linux__)
constexpr const char* kOsName = "linux";
#elif defined(__APPLE__)
constexpr const char* kOsName = "macos";
#elif defined(_WIN32)
constexpr const char* kOsName = "windows";
#else
constexpr const char* kOsName = "unknown";
#endif

#if defined(__x86_64__)
constexpr const char* kArchName = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArchName = "aarch64";
#elif defined(__i386__)
constexpr const char* kArchName = "x86";
#else
constexpr const char* kArchName = "unknown";
#endif

// "vv1.2" becomes "1.2", while "V1.2" stays as it is. parse_version skips the letters too, but
// this text is stored in the offer and shown to the user. The result is a view into the caller's
// text.
std::string_view without_leading_v(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

bool shows_offer(const UpdateState& state, const Release& offer) {
  if (const auto* available = std::get_if<update::Available>(&state)) {
    return available->release == offer;
  }
  if (const auto* failed = std::get_if<update::Failed>(&state)) return failed->release == offer;
  return false;
}

}  // namespace

std::string downloads_address() {
  // The closing slash matters: file names are appended to this directly.
  return std::string(kBuiltInBaseUrl) + "/downloads/";
}

std::string update_user_agent() {
  return "Quillbloom/" + std::string(kProgramVersion) + " (" + kOsName + "; " + kArchName + ")";
}

std::string product_page_address() {
  return "https://quillbloom.app";
}

Result<Release> fetch_latest_release(const std::string& downloads,
                                     std::chrono::milliseconds timeout) {
  const auto body =
      http_get(downloads + "latest.json", update_user_agent(), timeout, kMaxFeedBytes);
  if (!body) return Failure{body.error().message};
  // A blank body is no JSON document at all, not a null one.
  if (is_blank(*body)) return Failure{"The server's reply was not JSON."};
  const auto feed = read_json_reply(*body);
  if (!feed) return Failure{feed.error().message};
  if (!feed->is_object()) return Failure{kNoVersion};
  const auto member = feed->find("version");
  // A number such as 2 is refused, not converted; get_ref below would throw on anything but a
  // string.
  if (member == feed->end() || !member->is_string()) return Failure{kNoVersion};
  const std::string& text = member->get_ref<const std::string&>();
  const std::string_view version = without_leading_v(trim_white_space(text));
  if (!parse_version(version)) return Failure{kNotAVersion};
  // The version is copied here because the view points into `feed`, which ends with this function.
  return Release{std::string(version), product_page_address(), downloads + kReleaseZipName};
}

void offer_release(AppState& state, const Release& offer) {
  // Leaves before the announcement too, so the version is not marked as notified and a later check
  // can still announce it.
  if (std::holds_alternative<update::Installing>(state.update_state)) return;
  // A failed install keeps its "Retry" for the offer it failed on.
  if (shows_offer(state.update_state, offer)) return;
  if (state.config.update_notified != offer.version) {
    post_notification(state, "Quillbloom update available",
                      "Version " + offer.version + " is ready. Open the app and press Update.");
    // Remembered across restarts so that each version is announced once.
    state.config.update_notified = offer.version;
    // Without `persist` the version is remembered just for this run.
    if (state.persist) save_config(state.config);
  }
  // Reached for an already announced version as well, so after a restart the offer is shown again
  // without a second notification.
  state.update_state = update::Available{offer};
}

void check_for_update_once(const SharedState& shared, std::function<void()> repaint,
                           const UpdateCheckOptions& options) {
  // Done before locking, so a slow server does not block the other users of the state.
  const auto offer = fetch_latest_release(options.downloads, options.timeout);
  if (!offer) return;  // silent: the next check comes round anyway
  if (!is_newer_version(offer->version, kProgramVersion)) return;
  {
    auto state = shared.lock();
    offer_release(*state, *offer);
  }
  repaint();
}

void update_check_loop(SharedState shared, std::function<void()> repaint,
                       UpdateCheckOptions options) {
  for (;;) {
    check_for_update_once(shared, repaint, options);
    options.sleep(options.interval);
  }
}

void spawn_update_checker(SharedState shared, std::function<void()> repaint,
                          UpdateCheckOptions options) {
  // `mutable` lets the captures be moved on into the loop, which takes them by value.
  spawn_detached([shared = std::move(shared), repaint = std::move(repaint),
                  options = std::move(options)]() mutable {
    update_check_loop(std::move(shared), std::move(repaint), std::move(options));
  });
}

}  // namespace quill
