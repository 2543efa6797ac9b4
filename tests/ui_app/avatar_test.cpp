// The initials and disc colour of the avatars that stand in for a missing picture, for names in
// any script.
#include <gtest/gtest.h>

#include <string>

#include "ui/kit/avatar.h"

namespace quill::ui {
namespace {

struct NameCase {
  const char* name;
  const char* initials;
  unsigned disc;  // index of the disc colour: focus, short break, long break, accent
};

TEST(AvatarInitials, TakeTheFirstLetterOrDigitOfTheFirstTwoWordsInAnyScript) {
  const NameCase cases[] = {
      {"Ada Brook", "AB", 1},
      {"ada", "A", 2},
      {"Noor \xF0\x9F\x94\xA5", "N", 1},             // a flame after the name
      {"\xF0\x9F\x94\xA5\xF0\x9F\x8E\x89", "?", 1},  // emoji only
      {"", "?", 0},
      {"  mary   ann  smith ", "MA", 0},
      {"\xC3\x89lodie \xC5\xBB"
       "ak",
       "\xC3\x89\xC5\xBB", 0},  // Élodie Żak: ÉŻ
      // σοφία Παππά, the first name in lower case: ΣΠ
      {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1 \xCE\xA0\xCE\xB1\xCF\x80\xCF\x80\xCE\xAC",
       "\xCE\xA3\xCE\xA0", 3},
      {"\xE6\x9D\x8E\xE9\x9B\xB7", "\xE6\x9D\x8E", 1},  // 李雷: one word, its first character
      {"stra\xC3\x9F"
       "e",
       "S", 1},
      {"\xC3\x9F"
       "a 7th",
       "SS7", 0},  // a letter whose capital is two letters, then a digit
      {"bomb16384x3051", "B", 3},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(avatar_initials(c.name), c.initials);
    EXPECT_EQ(avatar_color_index(c.name), c.disc);
  }
}

}  // namespace
}  // namespace quill::ui
