/*
 * Checks how parsed JSON becomes the server's record types. Each test parses a literal text,
 * passes it to decode_record or decode_reply, and then compares the record or expects a failed
 * result. Records come in two forms, an object with named members or an array with the fields in a
 * fixed order, and the two may be mixed when one record holds others. The tables pin which fields
 * may be absent or null and which make the whole record a fault.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/server_records_json.h"

namespace quill {
namespace {

using nlohmann::json;

// json::parse throws on malformed text, so the literals must be valid JSON; a failed result then
// comes from the record decoder and not from the parser.
template <class Record>
Result<Record> decode(const char* text) {
  return decode_record<Record>(json::parse(text));
}

// Sets the values most rows share. Other fields keep their defaults, which is also what a text
// that leaves them out must produce.
Entry row(std::optional<std::uint32_t> rank, bool you) {
  Entry e;
  e.rank = rank;
  e.name = "Ann";
  e.minutes = 40;
  e.sessions = 2;
  e.you = you;
  return e;
}

// In array form the order is rank, name, minutes, sessions, you. A missing rank must be written as
// null: ["Ann", 40, 2] puts the name in its place and fails. Minutes must be an unsigned 32-bit
// integer, so 25.0, -1 and 4294967296 (2 to the power 32) are faults. Null is accepted for rank
// but not for hearts or minutes.
TEST(ServerRecords, EntryForms) {
  struct Case {
    const char* text;
    std::optional<Entry> expected;  // none: a fault
  } cases[] = {
      {R"({"name": "Ann", "minutes": 40, "sessions": 2})", row(std::nullopt, false)},
      {R"({"name": "Ann", "minutes": 40, "sessions": 2, "extra": {"a": [1]}, "rank": null})",
       row(std::nullopt, false)},
      {R"([null, "Ann", 40, 2])", row(std::nullopt, false)},
      {R"([3, "Ann", 40, 2, true])", row(3, true)},
      {R"(["Ann", 40, 2])", std::nullopt},
      {R"([1, "Ann", 40, 2, false, null, null, 0, false, 1])", std::nullopt},
      {R"({"name": "Ann", "minutes": 25.0, "sessions": 2})", std::nullopt},
      {R"({"name": "Ann", "minutes": -1, "sessions": 2})", std::nullopt},
      {R"({"name": "Ann", "minutes": 4294967296, "sessions": 2})", std::nullopt},
      {R"({"name": "Ann", "minutes": 40, "sessions": 2, "hearts": null})", std::nullopt},
      {R"({"name": "Ann", "minutes": 40})", std::nullopt},
      {R"({"name": "Ann", "sessions": 2})", std::nullopt},
      {R"({"minutes": 40, "sessions": 2})", std::nullopt},
      {R"([null, "Ann", null, 2])", std::nullopt},
      {"null", std::nullopt},
      {"\"Ann\"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = decode<Entry>(c.text);
    ASSERT_EQ(r.ok(), c.expected.has_value()) << c.text << (r.ok() ? "" : " " + r.error());
    if (c.expected) {
      EXPECT_EQ(*r, *c.expected) << c.text;
    }
  }
  // 4294967295 is the largest value that 32 bits hold, and must still be accepted.
  auto max = decode<Entry>(R"({"name": "B", "minutes": 4294967295, "sessions": 0, "name": "C"})");
  ASSERT_TRUE(max.ok());
  EXPECT_EQ(max->minutes, 4294967295u);
  EXPECT_EQ(max->name, "C");  // the member written last
}

TEST(ServerRecords, LeaderboardAndProfile) {
  // The board is an object while its entry is an array, and "you" is left out, which leaves that
  // field empty.
  auto board =
      decode<Leaderboard>(R"({"day": "2026-12-16", "entries": [[1, "Ann", 40, 2]], "players": 7})");
  ASSERT_TRUE(board.ok());
  EXPECT_EQ(board->day, *parse_day_key("2026-12-16"));
  EXPECT_EQ(board->entries.size(), 1u);
  EXPECT_FALSE(board->you);
  EXPECT_TRUE(decode<Leaderboard>(R"(["2026-12-16", [], null, 0])").ok());
  // A day must be a text that names a real date, so 30 February fails, and one incomplete entry
  // spoils the whole board. The last text lacks the fourth place, players.
  for (const char* bad : {R"({"day": "2026-12-16", "entries": [], "you": 5, "players": 1})",
                          R"({"day": "2026-02-30", "entries": [], "players": 1})",
                          R"({"day": 20261216, "entries": [], "players": 1})",
                          R"({"day": "2026-12-16", "entries": [{"name": "x"}], "players": 1})",
                          R"(["2026-12-16", [], null])"}) {
    EXPECT_FALSE(decode<Leaderboard>(bad).ok()) << bad;
  }

  // Three forms are nested here: an object, a list of day objects, and hearts as arrays with a
  // null in the third place. The last check below drops that null, which puts the count in the
  // wrong place.
  auto profile = decode<PlayerProfile>(
      R"({"id": "p1", "name": "Ann", "days": [{"day": "2026-12-15", "sent": [["p2", "Bo", null, 3]]}]})");
  ASSERT_TRUE(profile.ok());
  EXPECT_EQ(profile->bio, "");
  ASSERT_EQ(profile->days.size(), 1u);
  EXPECT_EQ(profile->days[0].sent[0].count, 3u);
  EXPECT_TRUE(decode<PlayerProfile>(R"(["p1", "Ann"])").ok());
  // Days may be left out, as in the line above, but an explicit null is a fault.
  EXPECT_FALSE(decode<PlayerProfile>(R"({"id": "p1", "name": "Ann", "days": null})").ok());
  EXPECT_FALSE(decode<HeartSent>(R"(["p2", "Bo", 3])").ok());
}

TEST(ServerRecords, ProvidersAndAccount) {
  auto p = decode<Providers>("[true, false, true]");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, (Providers{true, false, true}));
  // All three members are required; two of them do not make a record.
  EXPECT_FALSE(decode<Providers>(R"({"email": true, "google": false})").ok());

  // The second place is the e-mail address, where null means none. Avatar and bio come last and
  // may be left out.
  auto a = decode<Account>(R"(["Ann", null, "email", true])");
  ASSERT_TRUE(a.ok());
  EXPECT_FALSE(a->email);
  EXPECT_FALSE(a->avatar);
  EXPECT_EQ(a->bio, "");
  // Without the null, "email" moves into the address's place and true into the provider's.
  EXPECT_FALSE(decode<Account>(R"(["Ann", "email", true])").ok());
}

TEST(ServerRecords, DecodeReply) {
  // The second argument of decode_reply names the member that holds the record; an empty name
  // decodes the reply itself.
  json reply = json::parse(
      R"({"user": {"display_name": "Ann", "provider": "google", "show_on_leaderboard": false}})");
  auto account = decode_reply<Account>(reply, "user");
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(account->provider, "google");
  EXPECT_FALSE(decode_reply<Account>(reply, "").ok());  // the whole reply is no account

  // A null, an array and an object without the member must each give an error instead of an
  // exception from the lookup.
  for (const json& bad : {json(nullptr), json::parse("[1]"), json::parse(R"({"other": 1})")}) {
    auto r = decode_reply<Account>(bad, "user");
    ASSERT_FALSE(r.ok());
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(r.error().message.rfind("The server sent data the app could not read: ", 0), 0u);
    EXPECT_FALSE(r.error().signed_out);
  }
}

}  // namespace
}  // namespace quill
