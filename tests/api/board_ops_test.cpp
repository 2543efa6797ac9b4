/*
 * Runs the heart and error operations as direct calls on a BoardState value, with no thread,
 * server or clock reading. The tests start from one small board, apply operations in a given order
 * and compare the hearts and flags of its rows, or the board's time stamps and error text. Time
 * comes in as an argument, an offset from a fixed instant, so the cooldown's edge can be tested to
 * the nanosecond. Expected numbers therefore depend on the values and the row order of that
 * starting board.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "api/board_requests.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

Entry row(std::optional<std::string> id, std::uint32_t hearts, bool hearted = false) {
  Entry e;
  // Reads the id before the next line moves it away; in the other order the name could come from
  // an emptied string.
  e.name = id.value_or("nobody");
  e.id = std::move(id);
  e.hearts = hearts;
  e.hearted = hearted;
  return e;
}

// Ada appears twice (in the entries and as the user's own row); one row has no id at all.
BoardState board_with_ada() {
  BoardState board;
  Leaderboard lb;
  lb.day = Day{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{5}};
  // The order matters: counts() reads Ada at index 0, Bo at 1 and the row without an id at 2. Bo
  // starts out hearted, so a cleared flag shows.
  lb.entries = {row("ada", 2), row("bo", 5, true), row(std::nullopt, 1)};
  lb.you = row("ada", 2);
  lb.players = 3;
  board.leaderboard = lb;
  return board;
}

// Four hearts, then four flags, in the same row order. Both counts() and the expected values fill
// it by position, so a reordered field would silently change what they mean.
struct Counts {
  std::uint32_t ada, ada_you, bo, anonymous;
  bool ada_hearted, ada_you_hearted, bo_hearted, anonymous_hearted;
  friend bool operator==(const Counts&, const Counts&) = default;
};

// Dereferences the leaderboard and the user's own row, so it needs a board shaped like
// board_with_ada().
Counts counts(const BoardState& board) {
  const Leaderboard& lb = *board.leaderboard;
  return {lb.entries[0].hearts,  lb.you->hearts,  lb.entries[1].hearts,  lb.entries[2].hearts,
          lb.entries[0].hearted, lb.you->hearted, lb.entries[1].hearted, lb.entries[2].hearted};
}

const Instant t0 = Instant(std::chrono::hours(5));

TEST(ApplyLocalHeart, KeepsOneSecondAndATenthBetweenHearts) {
  struct Case {
    const char* what;
    Duration after;
    bool accepted;
  };
  // The limit is inclusive: 1,099,999,999 ns after the first heart is refused and 1,100,000,000 ns
  // is accepted. A negative gap is refused as well.
  const Case cases[] = {
      {"one second later", 1s, false},     {"a nanosecond short", 1100ms - 1ns, false},
      {"exactly 1.1 s", 1100ms, true},     {"much later", 60s, true},
      {"at the same instant", 0ns, false}, {"earlier than the previous heart", -1ns, false},
  };
  for (const Case& c : cases) {
    for (const char* second : {"ada", "bo"}) {  // the cooldown is shared by all players
      SCOPED_TRACE(std::string(c.what) + ", then " + second);
      BoardState board = board_with_ada();
      ASSERT_TRUE(apply_local_heart(board, "ada", t0));
      // Taken after the first heart, so a refused second one must leave Ada at 3, not at the 2 she
      // started with.
      const BoardState before = board;
      const bool accepted = apply_local_heart(board, second, t0 + c.after);
      EXPECT_EQ(accepted, c.accepted);
      if (accepted) {
        EXPECT_EQ(board.last_heart_at, t0 + c.after);
      } else {
        // A refused heart must not move the stamp, or repeated tries would keep extending the
        // cooldown.
        EXPECT_EQ(board.last_heart_at, t0);
        EXPECT_EQ(board.leaderboard, before.leaderboard);
      }
    }
  }
}

TEST(ApplyLocalHeart, StartsTheCooldownEvenWithoutARowOrABoard) {
  BoardState no_board;
  EXPECT_TRUE(apply_local_heart(no_board, "ada", t0));
  EXPECT_EQ(no_board.last_heart_at, t0);
  EXPECT_FALSE(apply_local_heart(no_board, "ada", t0 + 1s));

  BoardState board = board_with_ada();
  // An id that matches no row is still accepted and stamped, which is why Ada is refused a second
  // later.
  EXPECT_TRUE(apply_local_heart(board, "somebody else", t0));
  EXPECT_EQ(counts(board), counts(board_with_ada()));
  EXPECT_FALSE(apply_local_heart(board, "ada", t0 + 1s));
}

// Each operation on Ada's rows, starting from the board above; Bo and the row without an id
// never change.
TEST(BoardOperations, ChangeEveryRowOfThePlayerAndNoOther) {
  struct Case {
    const char* what;
    void (*apply)(BoardState&);
    Counts expected;
  };
  const Case cases[] = {
      {"optimistic heart",
       [](BoardState& b) { apply_local_heart(b, "ada", t0); },
       {3, 3, 5, 1, true, true, true, false}},
      {"server's count",
       [](BoardState& b) { set_player_hearts(b, "ada", 7, true); },
       {7, 7, 5, 1, true, true, true, false}},
      {"server's count, not hearted",
       [](BoardState& b) { set_player_hearts(b, "bo", 0, false); },
       {2, 2, 0, 1, false, false, false, false}},
      {"undo keeps the flag",
       [](BoardState& b) { undo_local_heart(b, "bo"); },
       {2, 2, 4, 1, false, false, true, false}},
      {"undo after the heart",
       [](BoardState& b) {
         apply_local_heart(b, "ada", t0);
         // The count goes 2, 3, 2, but the flag set by the heart stays true: undo lowers the
         // number only.
         undo_local_heart(b, "ada");
       },
       {2, 2, 5, 1, true, true, true, false}},
      {"undo at zero stays at zero",
       [](BoardState& b) {
         set_player_hearts(b, "ada", 0, true);
         // The count is unsigned, so taking one from 0 without a check would wrap round to
         // 4294967295.
         undo_local_heart(b, "ada");
       },
       {0, 0, 5, 1, true, true, true, false}},
      {"an empty id matches no row without an id",
       [](BoardState& b) {
         apply_local_heart(b, "", t0);
         set_player_hearts(b, "", 9, true);
       },
       {2, 2, 5, 1, false, false, true, false}},
      {"ids compare byte for byte",
       [](BoardState& b) { set_player_hearts(b, "Ada", 9, true); },
       {2, 2, 5, 1, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardState board = board_with_ada();
    c.apply(board);
    EXPECT_EQ(counts(board), c.expected);
  }
}

TEST(BoardOperations, UndoMakesTheBoardDueAndSetErrorStampsIt) {
  BoardState board = board_with_ada();
  board.fetched_at = t0;
  board.error = "earlier";
  ASSERT_TRUE(apply_local_heart(board, "ada", t0));

  undo_local_heart(board, "ada");
  EXPECT_EQ(board.fetched_at, std::nullopt);
  // Undo keeps the stamp, so taking a heart back does not end the cooldown early.
  EXPECT_EQ(board.last_heart_at, t0);
  EXPECT_EQ(board.error, "earlier");

  set_player_hearts(board, "ada", 4, true);
  EXPECT_EQ(board.fetched_at, std::nullopt);
  EXPECT_EQ(board.error, "earlier");

  set_board_error(board, "VANT_SERVER must start with http:// or https://", t0 + 3s);
  EXPECT_EQ(board.error, "VANT_SERVER must start with http:// or https://");
  EXPECT_EQ(board.fetched_at, t0 + 3s);
  // An error replaces the earlier text but leaves the entries already loaded in place.
  EXPECT_TRUE(board.leaderboard.has_value());
}

}  // namespace
}  // namespace quill
