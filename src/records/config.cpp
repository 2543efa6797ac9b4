/*
 * Loads and saves the settings, keeping the session token apart from the file. Loading settles the
 * token before any step that may save, because every save hands the current token to the keeper
 * and an earlier one would pass on an empty token.
 */
#include "records/config.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "records/catalogue.h"
#include "records/config_json.h"
#include "records/record_file.h"
#include "records/session_token.h"
#include "records/siphash.h"

namespace quill {

namespace {

constexpr std::string_view kConfigFile = "config.json";

void random_key(std::uint64_t& k0, std::uint64_t& k1) {
  std::uint64_t key[2];
  // A failed or short read falls back to random_device, joining two 32-bit draws for each 64-bit
  // half.
  if (getrandom(key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) {
    std::random_device rd;
    for (auto& k : key) k = (static_cast<std::uint64_t>(rd()) << 32) | rd();
  }
  k0 = key[0];
  k1 = key[1];
}

// The process id alone would repeat, so it is hashed under a fresh random key. The result is 16
// hex digits, zero-padded, and buf has one more place for the terminator.
std::string new_device_id() {
  auto pid = static_cast<std::uint32_t>(getpid());
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(pid), static_cast<unsigned char>(pid >> 8),
      static_cast<unsigned char>(pid >> 16), static_cast<unsigned char>(pid >> 24)};
  std::uint64_t k0 = 0, k1 = 0;
  random_key(k0, k1);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx",
                static_cast<unsigned long long>(siphash13(k0, k1, bytes, sizeof bytes)));
  return buf;
}

}  // namespace

void reset_durations(Config& config) {
  config.focus_min = 25;
  config.short_break_min = 5;
  config.long_break_min = 15;
  config.rounds = 4;
}

Config load_config() {
  return load_config(default_token_keeper());
}
void save_config(const Config& config) {
  save_config(config, default_token_keeper());
}

Config load_config(SessionTokenKeeper& tokens) {
  Config config;
  LoadOutcome outcome = load_record_file(kConfigFile, [&](std::string_view text) {
    auto read = records::read_document<Config>(text, &read_config);
    // config is replaced only after a full successful read; otherwise the defaults remain.
    if (read) config = std::move(*read);
    return read.ok();
  });

  // 1. The live token: from an older file that still held it, else from the credential store.
  const bool token_in_file = !config.account.token.empty();
  if (!token_in_file && outcome == LoadOutcome::Parsed) config.account.token = tokens.load();

  // 2. Names of themes that older versions stored.
  if (auto current = migrate_theme_name(config.theme)) {
    bool custom_has_old_name = false;
    // A custom theme that bears the old name is the user's real choice, so the name is then kept.
    for (const auto& t : config.custom_themes) custom_has_old_name |= t.name == config.theme;
    if (!custom_has_old_name) {
      config.theme = *current;
      save_config(config, tokens);
    }
  }

  // 3. This computer's id in every history it writes.
  if (config.device_id.empty()) {
    config.device_id = new_device_id();
    save_config(config, tokens);
  }

  // 4. Move a token found in the file into the credential store.
  if (token_in_file) save_config(config, tokens);
  return config;
}

void save_config(const Config& config, SessionTokenKeeper& tokens) {
  tokens.store(config.account.token);
  // The token is cleared in a copy, so the caller's config keeps its live session.
  Config on_disk = config;
  on_disk.account.token.clear();
  save_record_file(kConfigFile, config_to_text(on_disk), /*owner_only=*/true);
}

}  // namespace quill
