/*
 * Converts the settings to and from JSON text. Reading goes through tables of Field rows that
 * write straight into the struct, while writing names each key by hand in the same order. A new
 * setting therefore needs a row in the reader and a key in the writer, or it is lost at the next
 * start. The token is written exactly as given; save_config empties it beforehand.
 */
#include "records/config_json.h"

#include <cmath>

#include "records/json_pretty.h"
#include "records/theme_json.h"

namespace quill {

using json::Value;
using records::Field;
using records::Status;

namespace {

// This builder and the three after it mark their key as not required, so a file that lacks the
// setting still reads. The callback refers to out, which must outlive the Field.
Field u32_field(std::string_view key, std::uint32_t& out) {
  return {key, false, [&out](const Value& v) { return records::next_u32_value(v, out); }};
}
Field bool_field(std::string_view key, bool& out) {
  return {key, false, [&out](const Value& v) { return records::read_bool(v, out); }};
}
Field string_field(std::string_view key, std::string& out) {
  return {key, false, [&out](const Value& v) { return records::read_string(v, out); }};
}
Field optional_field(std::string_view key, std::optional<std::string>& out) {
  return {key, false, [&out](const Value& v) { return records::read_optional_string(v, out); }};
}

// A number beyond the float's range reads as an infinity, which the writer can only write as
// null, and null is refused at the next start: such a volume is taken as the nearest end of
// its range instead. Finite values are kept as they are.
Status read_volume(const Value& v, float& out) {
  if (auto err = records::read_f32(v, out)) return err;
  // The largest float is about 3.4e38, so 1e39 arrives as infinity and becomes 1.0, and -1e39
  // becomes 0.0. A finite 2.5 passes unchanged, so code that uses the volume can't take 0 to 1 for
  // granted.
  if (!std::isfinite(out)) out = out > 0.0f ? 1.0f : 0.0f;
  return std::nullopt;
}

// An empty optional is written as null and not left out, so the file has the same keys whatever is
// set.
void write_optional(json::PrettyWriter& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

// Each key must be followed by exactly one value, and the keys follow the rows of
// read_account_config.
void write_account(json::PrettyWriter& w, const AccountConfig& a) {
  w.begin_object();
  w.key("server");
  write_optional(w, a.server);
  w.key("token");
  w.string(a.token);
  w.key("display_name");
  w.string(a.display_name);
  w.key("avatar");
  write_optional(w, a.avatar);
  w.key("bio");
  w.string(a.bio);
  w.key("email");
  write_optional(w, a.email);
  w.key("provider");
  write_optional(w, a.provider);
  w.key("show_on_leaderboard");
  w.boolean(a.show_on_leaderboard);
  w.key("last_sync");
  write_optional(w, a.last_sync);
  w.key("sync_goals");
  w.boolean(a.sync_goals);
  w.end_object();
}

}  // namespace

Status read_account_config(const Value& v, AccountConfig& a) {
  const Field fields[] = {
      optional_field("server", a.server),
      string_field("token", a.token),
      string_field("display_name", a.display_name),
      optional_field("avatar", a.avatar),
      string_field("bio", a.bio),
      optional_field("email", a.email),
      optional_field("provider", a.provider),
      bool_field("show_on_leaderboard", a.show_on_leaderboard),
      optional_field("last_sync", a.last_sync),
      bool_field("sync_goals", a.sync_goals),
  };
  return records::read_record(v, "struct AccountConfig", fields);
}

// No row is required, so even an empty object is a valid settings file. Volume, themes and account
// have callbacks of their own because they need more than a plain typed read.
Status read_config(const Value& v, Config& c) {
  const Field fields[] = {
      u32_field("focus_min", c.focus_min),
      u32_field("short_break_min", c.short_break_min),
      u32_field("long_break_min", c.long_break_min),
      u32_field("rounds", c.rounds),
      bool_field("always_on_top", c.always_on_top),
      bool_field("auto_start_focus", c.auto_start_focus),
      bool_field("auto_start_break", c.auto_start_break),
      bool_field("tick_sound_focus", c.tick_sound_focus),
      bool_field("tick_sound_break", c.tick_sound_break),
      bool_field("notify_focus_end", c.notify_focus_end),
      bool_field("notify_break_end", c.notify_break_end),
      bool_field("minimize_to_tray", c.minimize_to_tray),
      bool_field("close_to_tray", c.close_to_tray),
      {"volume", false, [&](const Value& x) { return read_volume(x, c.volume); }},
      bool_field("muted", c.muted),
      string_field("theme", c.theme),
      {"custom_themes", false,
       [&](const Value& x) { return read_custom_themes(x, c.custom_themes); }},
      {"account", false, [&](const Value& x) { return read_account_config(x, c.account); }},
      string_field("device_id", c.device_id),
      string_field("update_notified", c.update_notified),
  };
  return records::read_record(v, "struct Config", fields);
}

std::string config_to_text(const Config& c) {
  json::PrettyWriter w;
  w.begin_object();
  w.key("focus_min");
  w.u32(c.focus_min);
  w.key("short_break_min");
  w.u32(c.short_break_min);
  w.key("long_break_min");
  w.u32(c.long_break_min);
  w.key("rounds");
  w.u32(c.rounds);
  // These nine switches sit together between rounds and volume, and the loop writes them in array
  // order. The muted switch is left out of the array because it follows volume in the file.
  const std::pair<const char*, bool> switches_a[] = {
      {"always_on_top", c.always_on_top},       {"auto_start_focus", c.auto_start_focus},
      {"auto_start_break", c.auto_start_break}, {"tick_sound_focus", c.tick_sound_focus},
      {"tick_sound_break", c.tick_sound_break}, {"notify_focus_end", c.notify_focus_end},
      {"notify_break_end", c.notify_break_end}, {"minimize_to_tray", c.minimize_to_tray},
      {"close_to_tray", c.close_to_tray},
  };
  for (const auto& [key, on] : switches_a) {
    w.key(key);
    w.boolean(on);
  }
  w.key("volume");
  w.f32(c.volume);
  w.key("muted");
  w.boolean(c.muted);
  w.key("theme");
  w.string(c.theme);
  w.key("custom_themes");
  // Writes the value that belongs to the key just before it; another key between the two would
  // break the document.
  serialize_custom_themes(w, c.custom_themes);
  w.key("account");
  write_account(w, c.account);
  w.key("device_id");
  w.string(c.device_id);
  w.key("update_notified");
  w.string(c.update_notified);
  w.end_object();
  // The text is taken only after the outer object is closed, when the document is complete.
  return w.take();
}

}  // namespace quill
