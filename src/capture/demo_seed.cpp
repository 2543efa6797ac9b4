/*
 * Fills AppState with prepared demo content and then drives the timer into the scene asked for.
 * One DemoMoment supplies the instant, the day and the time text, and an environment lookup
 * supplies optional overrides, so a caller can fix both. Order matters: outside effects are cut
 * off first, the account is filled before a sign-in scene empties it, and the timer runs last, on
 * the otherwise finished state.
 */
#include "capture/demo_seed.h"

#include <ctime>

#include "capture/demo_data.h"
#include "core/timer.h"
#include "protocol/base_url.h"

namespace quill {

namespace {

// now - seconds, or none when that leaves the clock's range.
std::optional<Instant> seconds_before(Instant now, std::uint64_t secs) {
  // The most whole seconds a nanosecond Duration can hold, 9223372036; a larger count would
  // overflow in the conversion to `back`.
  const auto max_secs = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count());
  if (secs > max_secs) return std::nullopt;
  const Duration back = std::chrono::seconds(static_cast<std::int64_t>(secs));
  // Compared before subtracting, because now - back could itself overflow.
  if (now.time_since_epoch() < Duration::min() + back) return std::nullopt;
  return now - back;
}

void seed_board(AppState& state, const DemoMoment& at, const EnvLookup& env) {
  std::vector<Entry> rows;
  std::optional<std::uint64_t> story;
  if (auto text = env_text(env, "VANT_STORY")) story = parse_unsigned_decimal(*text, 0xFFFFFFFFu);
  // A VANT_STORY that does not parse as a number of at most 32 bits gets the plain demo board.
  rows = story ? story_board(static_cast<std::uint32_t>(*story)) : demo_board();
  Leaderboard board;
  board.day = at.today;
  for (const auto& row : rows) {
    // The user's row is copied out while `rows` is still intact; it is moved into the board below.
    if (row.you) {
      board.you = row;
      break;
    }
  }
  board.entries = std::move(rows);
  board.players = 6;
  state.board.leaderboard = std::move(board);
  state.board.fetched_at = at.now;
}

void sign_out_demo(AppState& state) {
  state.config.account = AccountConfig{};
}

}  // namespace

DemoMoment demo_moment_now() {
  DemoMoment m;
  m.now = monotonic_now();
  // One clock reading serves both the day and the text, so the two cannot fall on different sides
  // of midnight.
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  m.today = local_day(std::chrono::system_clock::from_time_t(t));
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  m.local_time = buf;
  return m;
}

void seed_demo_state(const CaptureConfig& capture, AppState& state) {
  seed_demo_state(capture, state, demo_moment_now(), process_env());
}

void seed_demo_state(const CaptureConfig& capture, AppState& state, const DemoMoment& at,
                     const EnvLookup& env) {
  // 1. Nothing of the demo may reach the disk, the server, the speakers or the desktop.
  state.notifications_allowed = false;
  state.persist = false;
  // Without a sender play_sound returns early, so the timer calls of step 10 stay silent.
  state.sound_sender.reset();
  // 2.
  if (capture.theme) state.config.theme = *capture.theme;
  // 3.-4.
  state.history = demo_history(at.today);
  // 5.
  if (auto version = env_text(env, "VANT_UPDATE")) {
    state.update_state = update::Available{Release{*version, "", std::nullopt}};
  }
  // 6.
  state.goal_log = demo_goals(at.today);
  // 7.
  AccountConfig& account = state.config.account;
  account.display_name = "Ada";
  account.email = kDemoEmail;
  account.provider = "email";
  account.token = kDemoToken;
  account.server = current_base_url_or_built_in();
  account.last_sync = at.local_time;
  // 8.
  seed_board(state, at, env);
  // 9. Presence alone counts here, whatever the value.
  if (env("VANT_STORY")) account.display_name = "Me";
  // 10. The scene.
  const std::string page = capture.page.value_or("");
  if (page == "signin" || page == "browser") {
    // Drops the whole account from steps 7 and 9, so it has to come after them.
    sign_out_demo(state);
    if (page == "browser") state.sign_in_status = RequestStatus::done(kDemoGoogleSignInPage);
  } else if (page == "running") {
    state.goal = env_text(env, "VANT_GOAL").value_or("");
    std::uint64_t elapsed = 500;
    if (auto text = env_text(env, "VANT_ELAPSED")) {
      elapsed = parse_unsigned_decimal(*text, UINT64_MAX).value_or(500);
    }
    // Starting the timer at a past instant gives it a running time: 500 puts the start 8 min 20 s
    // back. An elapsed time beyond the clock's range starts it now instead.
    toggle_running(state, seconds_before(at.now, elapsed).value_or(at.now), at.today);
    // The second toggle comes at the present moment, so the pause falls after the elapsed time.
    if (env("VANT_PAUSED")) toggle_running(state, at.now, at.today);
  } else if (page == "achieved") {
    state.config.auto_start_break = false;
    state.goal = env_text(env, "VANT_GOAL").value_or("Draft the launch notes");
    toggle_running(state, at.now, at.today);
    // Hands the timer an instant one hour after the start instead of waiting for it.
    timer_tick(state, add_saturating(at.now, std::chrono::seconds(3600)), at.today);
    set_goal_done(state, true, at.now, at.today);
  }
}

}  // namespace quill
