/*
 * Pins how version texts become lists of numbers and how two such lists are ordered. The parsing
 * table covers whole texts and single parts, and the comparison table then relies on the same
 * reading, including its refusals.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "update/version.h"

namespace quill {
namespace {

using Numbers = std::vector<std::uint32_t>;

// White space and leading v's are dropped only around the whole text, so "1.v2" fails, while each
// part may carry one plus sign. A part must fit 32 bits: 4294967295 is read, and one more is
// refused instead of wrapping to 0.
TEST(ParseVersion, PartsAndWholeTexts) {
  const struct {
    std::string text;
    std::optional<Numbers> numbers;
  } cases[] = {
      {"0.6.0", Numbers{0, 6, 0}},
      {"v1.2.0", Numbers{1, 2, 0}},
      {"vvv1.2", Numbers{1, 2}},
      {"  \t0.7 \n", Numbers{0, 7}},
      {"\u00a00.7\u3000", Numbers{0, 7}},  // Unicode white space is trimmed too
      {"7", Numbers{7}},
      {"+1.+02", Numbers{1, 2}},
      {"4294967295.0", Numbers{4294967295u, 0}},
      {"4294967296.0", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {".1", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"v", std::nullopt},
      {"V0.7", std::nullopt},
      {"0.7-beta", std::nullopt},
      {"0. 7", std::nullopt},
      {"-1.0", std::nullopt},
      {"++1", std::nullopt},
      {"+", std::nullopt},
      {"1.v2", std::nullopt},
      {"0x10", std::nullopt},
      {"\xd9\xa1.0", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_version(c.text), c.numbers) << '"' << c.text << '"';
  }
  EXPECT_EQ(parse_version_part("+0"), 0u);
  EXPECT_EQ(parse_version_part(""), std::nullopt);
  // A single part is not trimmed, unlike a whole version.
  EXPECT_EQ(parse_version_part(" 1"), std::nullopt);
}

// Parts compare as numbers, so 0.10 is above 0.9. When one list begins the other, the longer is
// newer: 0.6.0 beats 0.6. An unreadable text on either side gives false.
TEST(IsNewerVersion, ComparesNumberByNumber) {
  const struct {
    std::string a, b;
    bool newer;
  } cases[] = {
      {"0.6.1", "0.6.0", true}, {"v0.6.1", "0.6.0", true},    {" 0.7 ", "0.6.0", true},
      {"0.6", "0.6.0", false},  {"0.6.0", "0.6.0", false},    {"0.6.0.1", "0.6.0", true},
      {"0.6.0", "0.6", true},   {"0.10", "0.9", true},        {"0.9", "0.10", false},
      {"1", "0.99.99", true},   {"0.5.9", "0.6.0", false},    {"010", "9", true},
      {"V0.7", "0.6.0", false}, {"0.7-beta", "0.6.0", false}, {"0.6.0", "bad", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer_version(c.a, c.b), c.newer) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

}  // namespace
}  // namespace quill
