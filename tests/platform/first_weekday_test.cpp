#include "platform/first_weekday.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace quill::platform {
namespace {

constexpr unsigned kMonday = 0, kSaturday = 5, kSunday = 6;

TEST(FirstWeekday, WeekSettingsMapToAMondayBasedDay) {
  struct Case {
    unsigned first_weekday;
    std::uint32_t week_1stday;
    std::optional<unsigned> expected;
  } cases[] = {
      {1, 19971130, kSunday},    // 1997-11-30 is a Sunday: glibc's usual day one (en_US)
      {2, 19971130, kMonday},    // en_GB, de_DE
      {7, 19971130, kSaturday},  // counted on past Sunday
      {1, 19971201, kMonday},    // a Monday as day one
      {3, 19971201, 2},          // Wednesday
      {0, 19971130, std::nullopt},
      {8, 19971130, std::nullopt},
      {1, 19971131, std::nullopt},  // no such date
      {1, 0, std::nullopt},
      {1, 4294967295u, std::nullopt},  // beyond any year the calendar holds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_weekday_from_week_settings(c.first_weekday, c.week_1stday), c.expected)
        << c.first_weekday << " " << c.week_1stday;
  }
}

using test::ScopedEnv;

// Real locales compiled from the system's locale sources into a private folder.
class LocaleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v localedef >/dev/null 2>&1") != 0 ||
        !std::filesystem::exists("/usr/share/i18n/locales/en_US")) {
      GTEST_SKIP() << "localedef or the locale sources are missing";
    }
    char pattern[] = "/tmp/quill-locales-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool make(const std::string& name) {
    const std::string cmd =
        "localedef -i " + name + " -f UTF-8 " + dir_ + "/" + name + ".UTF-8 >/dev/null 2>&1";
    std::system(cmd.c_str());  // warnings give a non-zero status even when the locale is written
    return std::filesystem::exists(dir_ + "/" + name + ".UTF-8/LC_TIME");
  }
  std::string dir_;
};

TEST_F(LocaleFolder, FirstWeekdayFollowsTheLocaleOfTheEnvironment) {
  struct Case {
    const char* locale;
    unsigned expected;
  } cases[] = {{"en_US", kSunday}, {"en_GB", kMonday}, {"de_DE", kMonday}};
  ScopedEnv locpath("LOCPATH", dir_);
  for (const Case& c : cases) {
    if (!make(c.locale)) GTEST_SKIP() << "could not build " << c.locale;
    ScopedEnv lc_all("LC_ALL", std::string(c.locale) + ".UTF-8");
    EXPECT_EQ(locale_first_weekday(), c.expected) << c.locale;
    // LC_TIME alone decides, not the rest of the locale.
    ScopedEnv unset_all("LC_ALL", "");
    ScopedEnv lang("LANG", "C");
    ScopedEnv lc_time("LC_TIME", std::string(c.locale) + ".UTF-8");
    EXPECT_EQ(locale_first_weekday(), c.expected) << c.locale << " as LC_TIME";
  }
  // A locale that cannot be loaded has no answer; the process's own locale is untouched.
  ScopedEnv unknown("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(locale_first_weekday(), std::nullopt);
  EXPECT_STREQ(setlocale(LC_TIME, nullptr), "C");
}

}  // namespace
}  // namespace quill::platform
