/*
 * Tests how the settings record is loaded, saved, compared and reset. The file tests share a
 * fixture with its own home folder: they put text in config.json or save a record, load it through
 * the same keeper, then look at both the record and the files left behind. Loading can itself
 * write, when it creates defaults, renames an old theme or sets a bad file aside as
 * config.json.bak, so the presence of that backup tells whether a file was accepted. The last test
 * needs no files and works on records alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "fake_store.h"
#include "records/catalogue.h"
#include "records/config.h"
#include "records/config_json.h"
#include "records/session_token.h"
#include "support/temp_home.h"

namespace quill {
namespace {

// Members are built in the order declared and destroyed in reverse, so store must stay above
// keeper, which is built from it.
class ConfigFile : public ::testing::Test {
 protected:
  Config load() { return load_config(keeper); }
  void save(const Config& c) { save_config(c, keeper); }
  unsigned mode(const std::string& name) {
    // The zeroed struct makes a file that cannot be examined read as mode 0, which fails the 0600
    // checks.
    struct stat st {};
    stat(home.file(name).c_str(), &st);
    return st.st_mode & 0777;
  }

  test::TempHome home;
  test::FakeStoreState store;
  SessionTokenKeeper keeper{std::make_unique<test::FakeStore>(store)};
};

// The exact text of a first save, with key order, indentation and no final line break. DEVICE
// stands where the random id goes and is replaced before comparing.
const char* const kDefaultText = R"({
  "focus_min": 25,
  "short_break_min": 5,
  "long_break_min": 15,
  "rounds": 4,
  "always_on_top": false,
  "auto_start_focus": false,
  "auto_start_break": true,
  "tick_sound_focus": false,
  "tick_sound_break": false,
  "notify_focus_end": true,
  "notify_break_end": true,
  "minimize_to_tray": false,
  "close_to_tray": false,
  "volume": 0.7,
  "muted": false,
  "theme": "Sky Sketch",
  "custom_themes": [],
  "account": {
    "server": null,
    "token": "",
    "display_name": "",
    "avatar": null,
    "bio": "",
    "email": null,
    "provider": null,
    "show_on_leaderboard": true,
    "last_sync": null,
    "sync_goals": false
  },
  "device_id": "DEVICE",
  "update_notified": ""
})";

TEST_F(ConfigFile, FirstStartWritesDefaultsWithANewDeviceId) {
  // Under this mask a plainly created file would get 0644, so the 0600 checked below must come
  // from the code that saves.
  umask(022);
  Config c = load();
  EXPECT_TRUE(std::regex_match(c.device_id, std::regex("[0-9a-f]{16}"))) << c.device_id;
  Config expected;
  expected.device_id = c.device_id;
  EXPECT_EQ(c, expected);
  std::string text = kDefaultText;
  text.replace(text.find("DEVICE"), 6, c.device_id);
  EXPECT_EQ(home.read("config.json"), text);
  EXPECT_EQ(mode("config.json"), 0600u);
  EXPECT_FALSE(home.exists("config.tmp"));
  EXPECT_FALSE(home.exists("history.json"));
  // Every run makes its own id.
  std::filesystem::remove(home.file("config.json"));
  // With the file gone, this load is a first start again and must draw another id.
  EXPECT_NE(load().device_id, c.device_id);
}

TEST_F(ConfigFile, ReadsShortAndPartialForms) {
  // A record may be an object or an array read by position, so [30] sets only focus_min. What is
  // absent keeps its default, unknown keys are skipped whatever they hold, and 0 is taken as it
  // stands.
  struct Case {
    const char* text;
    std::uint32_t focus_min;
  } cases[] = {
      {"{}", 25},
      {"[]", 25},
      {"[30]", 30},
      {" {\"focus_min\": 0, \"device_id\": \"x\"} ", 0},
      {R"({"rounds": 2, "zzz": {"nested": [1, {"a": null}]}, "focus_min": 40})", 40},
  };
  for (const auto& c : cases) {
    home.write("config.json", c.text);
    Config read = load();
    EXPECT_EQ(read.focus_min, c.focus_min) << c.text;
    EXPECT_EQ(read.short_break_min, 5u);
    EXPECT_FALSE(home.exists("config.json.bak")) << c.text;
  }
}

TEST_F(ConfigFile, ABadValueAnywhereSetsTheWholeFileAside) {
  // One bad value costs the whole file: a repeated key even with equal values, 25.0 for a whole
  // number, or 4294967296, one more than 32 bits hold. The long array has 21 items for 20 fields,
  // and the byte e9 before a quote is not valid UTF-8.
  const char* cases[] = {
      R"({"focus_min": 20, "focus_min": 20})",
      R"({"focus_min": 25.0})",
      R"({"focus_min": -1})",
      R"({"focus_min": 4294967296})",
      R"({"focus_min": null})",
      R"({"volume": "loud"})",
      R"({"account": null})",
      R"({"account": {"token": null}})",
      R"({"custom_themes": null})",
      R"({"theme": 5})",
      R"([1,2,3,4,false,false,true,false,false,true,true,false,false,0.7,false,"a",[],{},"d","u","extra"])",
      "",
      "\"config\"",
      "{\"theme\": \"caf\xe9\"}",
  };
  for (const char* text : cases) {
    home.write("config.json", std::string(R"({"rounds": 9, "theme": "Ink Well"})"));
    load();  // a sound file first, so the reset is visible
    home.write("config.json", text);
    Config c = load();
    EXPECT_EQ(c.rounds, 4u) << text;
    EXPECT_EQ(c.theme, "Sky Sketch") << text;
    // The backup must hold the rejected text byte for byte. Each round also replaces the backup of
    // the round before.
    EXPECT_EQ(home.read("config.json.bak"), text);
    EXPECT_TRUE(home.exists("config.json"));  // rewritten with defaults and a new id
  }
}

TEST_F(ConfigFile, OptionalAccountKeysTakeNull) {
  // These account keys accept null as "not set", whereas a null token, in the test above, rejects
  // the file.
  home.write(
      "config.json",
      R"({"account": {"server": null, "avatar": "a.png", "show_on_leaderboard": false}, "device_id": "d"})");
  Config c = load();
  EXPECT_FALSE(c.account.server);
  EXPECT_EQ(c.account.avatar, "a.png");
  EXPECT_FALSE(c.account.show_on_leaderboard);
}

TEST_F(ConfigFile, LegacyThemeNamesAreRenamedUnlessACustomThemeHasTheOldName) {
  home.write("config.json", R"({"theme": "Graphite", "device_id": "d"})");
  EXPECT_EQ(load().theme, "Clean Sheet");
  // The new name is saved during the load itself, not left for the next change of a setting.
  EXPECT_NE(home.read("config.json").find("\"theme\": \"Clean Sheet\""), std::string::npos);

  Config custom;
  custom.device_id = "d";
  custom.theme = "Graphite";
  Theme graphite = builtin_themes()[0];
  graphite.name = "Graphite";
  // A custom theme that bears the old name takes precedence, so the setting is not renamed and the
  // file stays untouched.
  custom.custom_themes.push_back(graphite);
  save(custom);
  const std::string saved = home.read("config.json");
  Config c = load();
  EXPECT_EQ(c.theme, "Graphite");
  EXPECT_EQ(active_theme(c).name, "Graphite");
  EXPECT_EQ(home.read("config.json"), saved);  // nothing to save

  // A name that matches no theme is kept as it is, neither renamed nor reset to the default.
  home.write("config.json", R"({"theme": "Nowhere", "device_id": "d"})");
  EXPECT_EQ(load().theme, "Nowhere");
  EXPECT_NE(home.read("config.json").find("Nowhere"), std::string::npos);
}

TEST_F(ConfigFile, SavedRecordReadsBackEqualAndKeepsMode0600) {
  home.write("config.json", "{}");
  // Starts from a file that others can read, so that the save has to tighten the mode.
  chmod(home.file("config.json").c_str(), 0644);
  Config c;
  c.focus_min = 50;
  c.rounds = 0;
  c.volume = 0.33f;
  c.muted = true;
  // Quotes, a tab and a four-byte UTF-8 character, and the line break and control byte in the bio
  // below, must come back unchanged through the JSON escaping.
  c.theme = "My \"own\"\ttheme \xf0\x9f\x8c\xb8";
  c.device_id = "0123456789abcdef";
  c.update_notified = "0.7.0";
  Theme t = builtin_themes()[12];
  t.name = "Mine";
  t.style = ThemeStyle::Editorial;
  c.custom_themes = {t, builtin_themes()[3]};
  c.account.server = "https://example.test/";
  c.account.display_name = "Ann";
  c.account.bio = "line one\nline two\x01";
  c.account.email = "ann@example.test";
  c.account.last_sync = "2026-12-16 10:00";
  c.account.sync_goals = true;
  save(c);
  EXPECT_EQ(mode("config.json"), 0600u);
  EXPECT_EQ(home.read("config.json").back(), '}');
  EXPECT_EQ(load(), c);
}

TEST_F(ConfigFile, AVolumeBeyondTheFloatRangeSurvivesTheNextSaveAndStart) {
  // Such a number reads as an infinite float, which the writer can only write as null.
  struct Case {
    // 1e39 is beyond the largest float, about 3.4e38, so it would read as infinity and is loaded
    // as 1; -1e39 becomes 0. The finite 1.5 is kept, though it is above 1.
    const char* text;
    float volume;
  } cases[] = {{"1e39", 1.0f}, {"-1e39", 0.0f}, {"1.5", 1.5f}};
  for (const auto& c : cases) {
    std::filesystem::remove(home.file("config.json.bak"));
    Config mine;
    mine.focus_min = 50;
    mine.long_break_min = 20;
    Theme t = builtin_themes()[5];
    t.name = "Mine";
    mine.custom_themes = {t};
    mine.theme = "Mine";
    mine.device_id = "0123456789abcdef";
    save(mine);
    std::string text = home.read("config.json");
    const std::string volume = "\"volume\": 0.7";
    // Stops here if the default volume is written differently, since replacing at npos would
    // throw.
    ASSERT_NE(text.find(volume), std::string::npos);
    text.replace(text.find(volume), volume.size(), std::string("\"volume\": ") + c.text);
    home.write("config.json", text);

    Config first = load();
    EXPECT_EQ(first.volume, c.volume) << c.text;
    save(first);  // as the next change of any setting would
    Config second = load();
    // A volume saved as null could make the second load set the file aside, and the themes and
    // device id with it.
    EXPECT_FALSE(home.exists("config.json.bak")) << c.text;
    EXPECT_EQ(second, first) << c.text;
    EXPECT_EQ(second.focus_min, 50u);
    EXPECT_EQ(second.device_id, "0123456789abcdef");
    ASSERT_EQ(second.custom_themes.size(), 1u);
    EXPECT_EQ(second.custom_themes[0].name, "Mine");
  }
}

TEST_F(ConfigFile, SaveNeverWritesThroughALinkAtTheTemporaryPath) {
  // A link planted at config.tmp must not send the settings, or the 0600 mode, elsewhere.
  const std::filesystem::path outside = home.home() / "elsewhere.txt";
  // The second round uses a dangling link: writing through it would create the target, which the
  // exists check below would notice.
  for (bool target_exists : {true, false}) {
    std::filesystem::remove(outside);
    if (target_exists) {
      std::ofstream(outside) << "not the settings";
      chmod(outside.c_str(), 0644);
    }
    std::filesystem::create_directories(home.data());
    // This throws if something is already at that path, so the second round also depends on the
    // first save having cleared it.
    std::filesystem::create_symlink(outside, home.file("config.tmp"));
    Config c;
    c.focus_min = 33;
    c.device_id = "0123456789abcdef";
    save(c);

    EXPECT_EQ(std::filesystem::exists(outside), target_exists);
    if (target_exists) {
      std::ifstream in(outside);
      std::string content((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(content, "not the settings");
      struct stat st {};
      stat(outside.c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(home.file("config.json"))));
    // symlink_status looks at the link itself, so a dangling link left behind still counts as
    // present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home.file("config.tmp"))));
    EXPECT_EQ(mode("config.json"), 0600u);
    EXPECT_EQ(load(), c);
  }
}

TEST(ConfigRecord, EqualityAndReset) {
  Config a;
  a.custom_themes = {builtin_themes()[0], builtin_themes()[1]};
  Config b = a;
  EXPECT_EQ(a, b);
  std::swap(b.custom_themes[0], b.custom_themes[1]);
  EXPECT_FALSE(a == b);
  b = a;
  b.custom_themes[1].accent.a = 254;
  EXPECT_FALSE(a == b);
  b = a;
  // NaN is unequal even to itself, so two records that both hold it differ. Both are then reset,
  // or the avatar check after it would pass for the wrong reason.
  b.volume = std::nanf("");
  a.volume = std::nanf("");
  EXPECT_FALSE(a == b);
  b = a = Config{};
  b.account.avatar = "";
  EXPECT_FALSE(a == b);  // an empty text is not nothing

  Config c;
  c.focus_min = 1;
  c.short_break_min = 2;
  c.long_break_min = 3;
  c.rounds = 12;
  c.muted = true;
  c.volume = 0.1f;
  c.theme = "Ink Well";
  c.account.display_name = "x";
  // Only the three lengths and the number of rounds go back to their defaults; the volume, theme,
  // mute and account set above must survive.
  reset_durations(c);
  Config expected;
  expected.muted = true;
  expected.volume = 0.1f;
  expected.theme = "Ink Well";
  expected.account.display_name = "x";
  EXPECT_EQ(c, expected);
}

}  // namespace
}  // namespace quill
