// The Leaderboard page and the player profile in the whole frame: what the rows show, where the
// clicks lead and what they queue, the footer's age, the error texts and the heart history.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app_harness.h"
#include "gui/render.h"
#include "gui/ui.h"
#include "ui/pages/leaderboard.h"
#include "ui/pages/stats.h"
#include "ui/window.h"

namespace quill::ui {
namespace {

using namespace testing;
using namespace std::chrono_literals;

const std::string kDot = " \xC2\xB7 ";
const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kFlameText = "\xF0\x9F\x94\xA5";

// Sessions are derived from the minutes by whole division: 150 minutes give 6 rounds, 60 give 2.
// The tooltip tests count on these numbers.
Entry entry(std::optional<std::uint32_t> rank, std::string name, std::uint32_t minutes,
            std::optional<std::string> id, std::uint32_t hearts = 0, bool you = false) {
  Entry e;
  e.rank = rank;
  e.name = std::move(name);
  e.minutes = minutes;
  e.sessions = minutes / 25;
  e.id = std::move(id);
  e.hearts = hearts;
  e.you = you;
  return e;
}

// The own row is copied into `you` before the entries are moved away, so it is a separate value: a
// test that later edits a row in `entries` leaves `you` as it was. Without an entry marked as the
// own one, `you` stays unset. `players` is simply the number of rows unless a test overrides it.
Leaderboard board_of(std::vector<Entry> entries) {
  Leaderboard b;
  b.day = test_today();
  b.players = static_cast<std::uint32_t>(entries.size());
  for (const Entry& e : entries) {
    if (e.you) b.you = e;
  }
  b.entries = std::move(entries);
  return b;
}

Day days_before(Day day, int n) {
  for (int i = 0; i < n; ++i) day = previous_day(day);
  return day;
}

// Opens the window on the Leaderboard page with no board loaded. Being signed in means no more
// here than a token in the config. No dispatcher runs, so requests stay in the queue until a test
// takes them, and replies are written into the shared state by hand.
struct BoardView {
  explicit BoardView(bool signed_in = true) : h(config(signed_in)) {
    h.app.page_open = true;
    h.app.page = Page::Leaderboard;
  }
  static Config config(bool signed_in) {
    Config c;
    if (signed_in) c.account.token = "token-1";
    return c;
  }
  // The lock lasts only for the assignment and is released before the frame is drawn.
  void show(Leaderboard board) {
    h.shared.lock()->board.leaderboard = std::move(board);
    h.frame();
  }
  const gui::TextShape* text(const std::string& t) const { return h.find_text(t); }
  gui::Rect box(const std::string& t) const { return h.text_box(t); }
  // A row is found by its shown name; the avatar sits 21 points left of the name's start and the
  // heart column begins 2 points after the name's end.
  gui::Pos2 face(const std::string& shown_name) const {
    const gui::Rect name = box(shown_name);
    return {name.min.x - 21, name.center().y};
  }
  // The column starts 2 points after the name and is 26 wide, so 13 more reaches its middle. A
  // name ending at x 100 has its heart at 115.
  gui::Pos2 heart(const std::string& shown_name) const {
    const gui::Rect name = box(shown_name);
    return {name.max.x + 2 + 13, name.center().y};
  }
  // One frame moves the pointer and seven more follow with it at rest, so what the tests read is
  // the last of eight frames, with the tooltip open.
  void hover(gui::Pos2 at) {
    h.frame({gui::event::PointerMoved{at}});
    for (int i = 0; i < 7; ++i) h.frame();
  }
  // Taking the queue also empties it, so a second call returns only what was queued since the
  // first. The tests use this to tie each request to one click.
  std::deque<ApiRequest> take_queue() {
    auto state = h.shared.lock();
    return std::exchange(state->request_queue, {});
  }
  std::string title() { return window_title(h.app, *h.shared.lock()); }

  AppHarness h;
};

// The last two digits decide before the last one does: 111 and 113 take "th" although they end in
// 1 and 3, while 1001 ends in 01 and takes "st".
TEST(BoardTexts, OrdinalsFollowTheLastDigitsExceptTheTeens) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {1, "1st"},     {2, "2nd"},     {3, "3rd"},       {4, "4th"},   {11, "11th"},
      {12, "12th"},   {13, "13th"},   {21, "21st"},     {22, "22nd"}, {102, "102nd"},
      {111, "111th"}, {113, "113th"}, {1001, "1001st"}, {0, "0th"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(ordinal(n), text) << n;
}

// The own row reads "You" whatever its name is, one round is singular, and a row without a rank
// says "not listed" where the ordinal would stand.
TEST(BoardTexts, RowTooltipNamesTheOwnRowYou) {
  EXPECT_EQ(board_row_tooltip(entry(3, "Priya", 150, "p", 0)),
            "Priya" + kDot + "2 h 30 min" + kDot + "6 focus rounds" + kDot + "3rd");
  Entry me = entry(12, "Me", 25, "me", 0, true);
  EXPECT_EQ(board_row_tooltip(me),
            "You" + kDot + "25 min" + kDot + "1 focus round" + kDot + "12th");
  Entry hidden = entry(std::nullopt, "Noor", 60, "n");
  EXPECT_EQ(board_row_tooltip(hidden),
            "Noor" + kDot + "1 h" + kDot + "2 focus rounds" + kDot + "not listed");
}

// Blanks around the text are dropped, then the first sentence is kept with its full stop, and only
// what is longer than sixty characters is cut. With 59 letters and two spaces the cut at sixty
// would end in a space, which goes before the ellipsis is added, leaving 59 letters. Exactly sixty
// characters stay untouched.
TEST(BoardTexts, ErrorSnippetKeepsTheFirstSentenceCutAtSixtyCharacters) {
  const std::string sixty_one(61, 'x');
  const struct {
    std::string in, out;
  } cases[] = {
      {"  Server down. Try later.", "Server down."},
      {"No full stop here  ", "No full stop here"},
      {"Version 2.5 failed", "Version 2.5 failed"},  // a dot without a space ends nothing
      {sixty_one, std::string(60, 'x') + kEllipsis},
      {std::string(59, 'a') + "  and more words", std::string(59, 'a') + kEllipsis},
      {std::string(60, 'y'), std::string(60, 'y')},
      // Sixty characters, not bytes: the accented letters stay whole.
      {std::string(30, 'a') + "\xC3\xA9\xC3\xA9" + std::string(30, 'b'),
       std::string(30, 'a') + "\xC3\xA9\xC3\xA9" + std::string(28, 'b') + kEllipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(error_snippet(c.in), c.out) << c.in;
}

// A running refresh wins over any age, and without a reply the line has no age at all. Ages are
// rounded down: 2999 ms is still "just now", 119 s is still one minute and 3599 s is 59 minutes.
TEST(BoardTexts, StatusLineAgesTheLastReply) {
  const Instant now = test_now();
  const std::string every = kDot + "refreshes every 15 seconds";
  const struct {
    std::optional<Duration> age;
    bool loading;
    std::string line;
  } cases[] = {
      {std::nullopt, false, "Refreshes every 15 seconds"},
      {10s, true, "Refreshing" + kEllipsis},
      {0s, false, "Updated just now" + every},
      {2999ms, false, "Updated just now" + every},
      {3s, false, "Updated 3s ago" + every},
      {59s, false, "Updated 59s ago" + every},
      {60s, false, "Updated a minute ago" + every},
      {119s, false, "Updated a minute ago" + every},
      {120s, false, "Updated 2m ago" + every},
      {3599s, false, "Updated 59m ago" + every},
      {-5s, false, "Updated just now" + every},  // a reply stamped after the frame's instant
  };
  for (const auto& c : cases) {
    BoardState board;
    board.loading = c.loading;
    // A case without an age leaves `fetched_at` unset, the state before the first reply.
    if (c.age) board.fetched_at = now - *c.age;
    EXPECT_EQ(board_status_line(board, now), c.line) << c.line;
  }
}

// Only the same day and the day before get a word. A day after today, as 5 March is here, falls
// back to its date like any older one.
TEST(BoardTexts, HeartDaysReadTodayYesterdayOrTheDate) {
  const Day today = *parse_day_key("2025-03-04");
  EXPECT_EQ(heart_day_label(today, today), "Today");
  EXPECT_EQ(heart_day_label(*parse_day_key("2025-03-03"), today), "Yesterday");
  EXPECT_EQ(heart_day_label(*parse_day_key("2025-03-01"), today), "Sat, 1 Mar");
  EXPECT_EQ(heart_day_label(*parse_day_key("2025-03-05"), today), "Wed, 5 Mar");
  // Across the new year.
  EXPECT_EQ(heart_day_label(*parse_day_key("2024-12-31"), *parse_day_key("2025-01-01")),
            "Yesterday");
}

// A row without a picture keeps an empty slot, so the key at index i belongs to row i, and the own
// row's key comes after the last of them.
TEST(BoardTexts, PictureKeysListTheRowsThenTheOwnRow) {
  Leaderboard b = board_of({entry(1, "A", 50, "a"), entry(2, "B", 40, "b")});
  b.entries[0].avatar = "/pics/a.png";
  b.you = entry(9, "Me", 5, "me", 0, true);
  b.you->avatar = "/pics/me.png";
  const std::vector<std::optional<std::string>> keys = {"/pics/a.png", std::nullopt,
                                                        "/pics/me.png"};
  EXPECT_EQ(board_picture_keys(b), keys);
}

// At twice the pixels a filled heart shows no lighter seam where its halves meet: every pixel on
// the middle line is painted as the lobes are, wherever the line falls within its pixels.
TEST(BoardHeart, FillHasNoSeamDownTheMiddleAtTwoPixelsPerPoint) {
  constexpr float kPpp = 2, kSize = 15, kScale = kSize / 34;
  // At two pixels a point these middles fall at 40, 80.5, 121 and 161.5 pixels: twice on the
  // border between two pixels and twice in the centre of one.
  const float xs[] = {20.0f, 40.25f, 60.5f, 80.75f};
  for (const gui::Color32 fill : {kHeartRed, kFaintHeartRed}) {
    gui::Context ctx;
    gui::RawInput input;
    input.screen_rect = gui::Rect::from_min_size({0, 0}, {100, 40});
    input.pixels_per_point = kPpp;
    const gui::FrameOutput out = ctx.run(std::move(input), [&](gui::Context& c) {
      gui::Painter painter = gui::Ui::root(c).painter();
      for (float x : xs) paint_heart(painter, fill, gui::Color32::kTransparent, {x, 20}, kSize);
    });
    const gui::RgbaImage image = gui::Renderer().render(out.shapes, {100, 40}, kPpp);
    for (float x : xs) {
      SCOPED_TRACE(::testing::Message() << "fill alpha " << int(fill.a) << ", x " << x);
      // A pixel 3 points right of the middle, well inside one half, serves as the reference. Its
      // alpha must equal the fill's, which shows that it is fully covered.
      const auto lobe = image.pixel(static_cast<int>((x + 3) * kPpp), static_cast<int>(18 * kPpp));
      EXPECT_EQ(lobe[3], fill.a);
      // The scan stays 1.5 points below the upper end of the middle line and 2 above the lower
      // one, so the softened outline is not compared. With a scale of 15/34 the rows run from 36
      // to 48.
      const int top = static_cast<int>((20 - 7.5f * kScale + 1.5f) * kPpp);
      const int bottom = static_cast<int>((20 + 14.5f * kScale - 2) * kPpp);
      for (int py = top; py <= bottom; ++py) {
        // Takes in each pixel that touches the middle line. At 40 the loop covers 39 and 40, one
        // on either side; at 80.5 both bounds give 80, the single pixel the line runs through.
        for (int px = static_cast<int>(x * kPpp - 0.5f); px <= static_cast<int>(x * kPpp); ++px) {
          const auto p = image.pixel(px, py);
          for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(p[ch], lobe[ch], 1) << px << "," << py;
        }
      }
    }
  }
}

// Texts are matched to a row by their vertical centres, as the shapes carry no row of their own.
TEST(LeaderboardPage, RankOneShowsTheFlameAndUnrankedRowsNoNumber) {
  BoardView v;
  v.show(board_of({entry(1, "Priya", 150, "p"), entry(2, "Marcus", 125, "m"),
                   entry(std::nullopt, "Noor", 25, "n")}));
  ASSERT_NE(v.text(kFlameText), nullptr);
  EXPECT_NEAR(v.box(kFlameText).center().y, v.box("Priya").center().y, 1.0f);
  EXPECT_EQ(v.text("1"), nullptr);
  EXPECT_NEAR(v.box("2").center().y, v.box("Marcus").center().y, 1.0f);
  // Whatever text lies level with Noor must be the name, the minutes or the initial. A rank would
  // fail here, and so would a heart count of 0, which the row leaves out.
  for (const auto& s : v.h.shapes) {
    const auto* t = s.as<gui::TextShape>();
    if (!t || std::fabs(t->pos.y + t->galley->size().y / 2 - v.box("Noor").center().y) > 1) {
      continue;
    }
    const std::string shown = t->galley->text();
    EXPECT_TRUE(shown == "Noor" || shown == "25 min" || shown == "N") << shown;
  }
  v.hover(v.box("Noor").center());
  EXPECT_TRUE(
      v.h.shows_text("Noor" + kDot + "25 min" + kDot + "1 focus round" + kDot + "not listed"));
}

TEST(LeaderboardPage, NamesInAnyScriptShowTheirOwnCharactersAndInitials) {
  struct Row {
    std::string name, initials;
  };
  const Row rows[] = {
      {"bomb16384x3051", "B"},  // the x stays an x: no multiplication sign between digits
      {"\xE6\x9D\x8E\xE9\x9B\xB7", "\xE6\x9D\x8E"},  // 李雷: from the system's CJK face
      {"\xC3\x89lodie \xC5\xBB"
       "ak",
       "\xC3\x89\xC5\xBB"},  // Élodie Żak
      {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1 \xCE\xA0\xCE\xB1\xCF\x80\xCF\x80\xCE\xAC",
       "\xCE\xA3\xCE\xA0"},  // Σοφία Παππά
  };
  std::vector<Entry> entries;
  for (const Row& r : rows) {
    // Ranks count from 1 and ids from 0, both taken from the size before the push.
    entries.push_back(entry(static_cast<std::uint32_t>(entries.size() + 1), r.name, 30,
                            "id" + std::to_string(entries.size())));
  }
  BoardView v;
  v.show(board_of(entries));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(drawn_as_written(v.text(r.name)));
    ASSERT_NE(v.text(r.initials), nullptr);
    EXPECT_NEAR(v.box(r.initials).center().y, v.box(r.name).center().y, 1.0f);
  }
}

// "Me" already says whose row it is, so it gets no "(you)". The tooltip says "You" in both cases.
TEST(LeaderboardPage, OwnRowGetsTheSuffixUnlessItIsCalledMe) {
  for (const std::string name : {"Ada", "Me"}) {
    BoardView v;
    v.show(board_of({entry(1, "Priya", 150, "p"), entry(2, name, 100, "self", 2, true)}));
    const std::string shown = name == "Me" ? "Me" : "Ada (you)";
    ASSERT_NE(v.text(shown), nullptr) << name;
    EXPECT_EQ(v.text("Me (you)"), nullptr);
    EXPECT_TRUE(v.h.shows_text("You are 2nd of 2 with 1 h 40 min.")) << name;
    // The x comes from Priya's minutes and the y from the own row. The point 30 left of the
    // minutes is blank row, away from the avatar and the heart, which have tooltips of their own.
    v.hover({v.box("2 h 30 min").min.x - 30, v.box(shown).center().y});
    EXPECT_TRUE(
        v.h.shows_text("You" + kDot + "1 h 40 min" + kDot + "4 focus rounds" + kDot + "2nd"))
        << name;
  }
}

TEST(LeaderboardPage, LongNameIsCutWhileMinutesAndHeartKeepTheirPlace) {
  BoardView v;
  const std::string long_name(120, 'W');
  v.show(board_of({entry(1, "Priya", 150, "p", 12), entry(2, long_name, 150, "w", 12)}));
  const gui::TextShape* cut = nullptr;
  for (const auto& s : v.h.shapes) {
    const auto* t = s.as<gui::TextShape>();
    // The avatar's initial is a single W, so three of them pick out the name itself.
    if (t && t->galley->text().starts_with("WWW")) cut = t;
  }
  ASSERT_NE(cut, nullptr);
  const std::string shown = cut->galley->text();
  ASSERT_TRUE(shown.ends_with(kEllipsis)) << shown;
  // The ellipsis takes three bytes, so this asks for more than three letters left of the name.
  EXPECT_GT(shown.size(), kEllipsis.size() + 3);
  const gui::Rect name = gui::Rect::from_min_size(cut->pos, cut->galley->size());

  // Both rows put their minutes at the same right edge, and the long row's heart count stays
  // left of them.
  std::vector<gui::Rect> minutes, counts;
  for (const auto& s : v.h.shapes) {
    const auto* t = s.as<gui::TextShape>();
    if (!t) continue;
    const gui::Rect r = gui::Rect::from_min_size(t->pos, t->galley->size());
    if (t->galley->text() == "2 h 30 min") minutes.push_back(r);
    if (t->galley->text() == "12") counts.push_back(r);
  }
  // The sizes must hold before the lists are indexed below. Rows are drawn from the top, so index
  // 1 is the row with the long name.
  ASSERT_EQ(minutes.size(), 2u);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_FLOAT_EQ(minutes[0].max.x, minutes[1].max.x);
  const gui::Rect& long_count = counts[1];
  EXPECT_NEAR(long_count.center().y, name.center().y, 1.0f);
  // The count begins 3 points before the heart column ends: 2 + 26 - 3 puts it 25 points after the
  // cut name.
  EXPECT_NEAR(long_count.min.x, name.max.x + 2 + 26 - 3, 0.01f);
  EXPECT_LT(long_count.max.x, minutes[1].min.x);

  // The heart sits in its column right after the cut name and takes the click.
  v.h.click({name.max.x + 15, name.center().y});
  auto queue = v.take_queue();
  ASSERT_EQ(queue.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<request::SendHeart>(queue[0]));
  EXPECT_EQ(std::get<request::SendHeart>(queue[0]).player_id, "w");
}

// Neither a heart nor an avatar does its usual work without an account: no heart is counted ahead
// of a reply, no profile is pushed and no board request is queued. Each pass builds a new view
// because the first click already leaves the page.
TEST(LeaderboardPage, SignedOutClicksOpenTheAccountPageAndSendNothing) {
  for (const bool on_heart : {true, false}) {
    BoardView v(false);
    v.show(board_of({entry(1, "Priya", 150, "p", 3)}));
    EXPECT_TRUE(v.h.shows_text("Sign in to put your minutes on the board."));
    v.h.click(on_heart ? v.heart("Priya") : v.face("Priya"));
    EXPECT_EQ(v.h.app.page, Page::Account) << on_heart;
    auto state = v.h.shared.lock();
    // The Account page asks for the sign-in methods as it opens; nothing goes to the board.
    for (const ApiRequest& r : state->request_queue) {
      EXPECT_TRUE(std::holds_alternative<request::LoadProviders>(r)) << on_heart << r.index();
    }
    EXPECT_TRUE(state->profile_stack.empty());
    EXPECT_EQ(state->board.leaderboard->entries[0].hearts, 3u);
    EXPECT_FALSE(state->board.leaderboard->entries[0].hearted);
  }
  // An empty board still offers the way to sign in.
  BoardView v(false);
  v.show(board_of({}));
  v.h.click(v.box("Sign In").center());
  EXPECT_EQ(v.h.app.page, Page::Account);
}

// The pause applies across players, not to each one: a heart for Priya also holds back the one for
// Marcus. It is refused 1000 ms later and accepted 1100 ms later, so the refused click does not
// start the pause anew.
TEST(LeaderboardPage, HeartsInsideTheCooldownAreDropped) {
  BoardView v;
  v.show(board_of({entry(1, "Priya", 150, "p", 3), entry(2, "Marcus", 125, "m"),
                   entry(3, "Ada", 100, "self", 0, true)}));
  v.h.click(v.heart("Priya"));
  auto queue = v.take_queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(std::get<request::SendHeart>(queue[0]).player_id, "p");
  {
    auto state = v.h.shared.lock();
    // The count rises from 3 to 4 with the click itself; no reply has arrived. The braces give up
    // the lock before the next click, which changes the same state.
    EXPECT_EQ(state->board.leaderboard->entries[0].hearts, 4u);
    EXPECT_TRUE(state->board.leaderboard->entries[0].hearted);
  }
  // The optimistic heart is on screen in the frame the user sees right after the click.
  EXPECT_TRUE(v.h.shows_text("4"));

  v.h.now += 1000ms;
  v.h.click(v.heart("Marcus"));
  EXPECT_TRUE(v.take_queue().empty());
  // A dropped heart must leave the count alone too, or the row would show one that was never
  // queued.
  EXPECT_EQ(v.h.shared.lock()->board.leaderboard->entries[1].hearts, 0u);

  v.h.now += 100ms;
  v.h.click(v.heart("Marcus"));
  queue = v.take_queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(std::get<request::SendHeart>(queue[0]).player_id, "m");

  // The own row's heart only explains itself.
  v.h.now += 5s;
  v.hover(v.heart("Ada (you)"));
  EXPECT_TRUE(v.h.shows_text("Hearts other players send you today show here"));
  v.h.click(v.heart("Ada (you)"));
  // Five seconds are well past the pause, so the queue is empty because the row is the player's
  // own and not because the click came too soon.
  EXPECT_TRUE(v.take_queue().empty());
}

TEST(LeaderboardPage, HeartTooltipsFollowTheCounts) {
  BoardView v;
  v.show(board_of({entry(1, "Priya", 150, "p", 3), entry(2, "Ada", 100, "self", 1, true)}));
  {
    auto state = v.h.shared.lock();
    // Set directly in the state, as if a heart had been sent earlier, which changes the wording
    // from "a heart" to "another heart".
    state->board.leaderboard->entries[0].hearted = true;
  }
  v.hover(v.heart("Priya"));
  EXPECT_TRUE(v.h.shows_text("Send Priya another heart"));
  v.hover(v.heart("Ada (you)"));
  EXPECT_TRUE(v.h.shows_text("1 heart from other players today"));
  v.hover(v.face("Priya"));
  EXPECT_TRUE(v.h.shows_text("View Priya's profile"));
}

// A name that holds a direction override or reads right to left turns none of the program's own
// words around it: the tips and the own row's "(you)" read as written, left to right.
TEST(LeaderboardPage, ANamesDirectionStaysInsideIt) {
  enum class Hover { None, Heart, Face };
  struct Case {
    std::string name;
    bool you;
    Hover hover;
    std::string ending;  // of the text looked at
    std::string want;    // its characters from left to right
  } cases[] = {
      {"\u202E"
       "Ada",
       false, Hover::Heart, " a heart", "Send adA a heart"},
      {"\u202E"
       "Ada",
       false, Hover::Face, "'s profile", "View adA's profile"},
      {"\u0633\u0627\u0631\u0629", true, Hover::None, " (you)", "\u0629\u0631\u0627\u0633 (you)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    BoardView v;
    // The name under test sits in the first row as another player, or in the second when it has to
    // be the own row. The other row gets a plain name.
    v.show(board_of({entry(1, c.you ? "Priya" : c.name, 150, "p", 3),
                     entry(2, c.you ? c.name : "Ada", 100, "self", 1, true)}));
    if (c.hover == Hover::Heart) v.hover(v.heart(c.name));
    if (c.hover == Hover::Face) v.hover(v.face(c.name));
    std::optional<std::string> shown;
    for (const auto& s : v.h.shapes) {
      const auto* t = s.as<gui::TextShape>();
      // The ending is compared in stored order, before any reordering for display, so it finds the
      // text even if the name were to turn the words around it.
      if (!t || t->galley->rows.size() != 1 || !t->galley->text().ends_with(c.ending)) continue;
      std::vector<const gui::Glyph*> glyphs;
      for (const gui::Glyph& g : t->galley->rows[0].glyphs) {
        // Characters without width, such as the direction controls, are left out because they show
        // nothing.
        if (g.advance > 0) glyphs.push_back(&g);
      }
      // Sorting by x turns the stored order into the one a reader sees. The name stored as "Ada"
      // behind an override comes out as "adA", while the words on both sides must keep their
      // places.
      std::stable_sort(glyphs.begin(), glyphs.end(),
                       [](const gui::Glyph* a, const gui::Glyph* b) { return a->x < b->x; });
      shown.emplace();
      for (const gui::Glyph* g : glyphs) gui::append_utf8(*shown, g->chr);
    }
    // Without this a tooltip that never opened would leave nothing to compare.
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, c.want);
  }
}

// The id holds a slash and a question mark on purpose: it must reach the request exactly as the
// board gave it, with no escaping at this stage. While the profile covers the board, the board no
// longer counts as visible.
TEST(LeaderboardPage, AvatarOpensTheProfileAndBackReturnsToTheBoard) {
  BoardView v;
  v.show(board_of({entry(1, "Priya", 150, "p/1?x"), entry(2, "Marcus", 125, "m")}));
  v.h.click(v.face("Priya"));
  EXPECT_EQ(v.title(), "Profile");
  auto queue = v.take_queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(std::get<request::FetchPlayer>(queue[0]).player_id, "p/1?x");
  EXPECT_TRUE(v.h.shows_text("Loading the profile" + kEllipsis));
  EXPECT_FALSE(v.h.shared.lock()->board.visible);

  v.h.click(kLeftSlot);
  EXPECT_EQ(v.title(), "Leaderboard");
  EXPECT_TRUE(v.h.app.page_open);
  EXPECT_TRUE(v.h.shows_text("Focus time"));
}

TEST(LeaderboardPage, FooterAgesAndRefreshNow) {
  const struct {
    Duration age;
    std::string shown;
  } cases[] = {{59s, "59s ago"}, {119s, "a minute ago"}, {120s, "2m ago"}};
  for (const auto& c : cases) {
    BoardView v;
    v.h.shared.lock()->board.fetched_at = v.h.now - c.age;
    v.show(board_of({entry(1, "Priya", 150, "p")}));
    EXPECT_TRUE(v.h.shows_text("Updated " + c.shown + kDot + "refreshes every 15 seconds"))
        << c.shown;
    // The frame asks for another one a second later, so the age moves on without any input.
    EXPECT_EQ(v.h.output.repaint_after, std::chrono::duration<double>(1.0)) << c.shown;
  }

  BoardView v;
  v.h.shared.lock()->board.fetched_at = v.h.now - 5s;
  v.show(board_of({entry(1, "Priya", 150, "p")}));
  v.h.click(v.box("Refresh Now").center());
  {
    auto state = v.h.shared.lock();
    // A manual refresh forgets the time of the last reply as it queues the one request.
    EXPECT_FALSE(state->board.fetched_at);
    ASSERT_EQ(state->request_queue.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<request::LoadLeaderboard>(state->request_queue[0]));
    // Stands for the step that would take up the request, since nothing here dispatches it. The
    // footer then drops the button, so a second click cannot queue another load.
    state->board.loading = true;
  }
  v.h.frame();
  EXPECT_TRUE(v.h.shows_text("Refreshing" + kEllipsis));
  EXPECT_FALSE(v.h.shows_text("Refresh Now"));
}

// A board longer than the view, scrolled to its end: the periodic refresh must not move the
// rows, or a click aimed at one row lands on its neighbour.
TEST(LeaderboardPage, RowsStayPutWhileTheBoardRefreshes) {
  // Twelve rows are more than the view holds, and the minutes fall from 199 to 188 in step with
  // the ranks.
  BoardView v;
  std::vector<Entry> entries;
  for (std::uint32_t i = 1; i <= 12; ++i) {
    entries.push_back(entry(i, "Player " + std::to_string(i), 200 - i, "p" + std::to_string(i)));
  }
  v.h.shared.lock()->board.fetched_at = v.h.now - 5s;
  v.show(board_of(std::move(entries)));
  // The pointer is put over the list first so that the wheel reaches it. The distance is far more
  // than the page has, so the scroll stops at the end, where a change in the page's height would
  // move the rows.
  v.h.frame({gui::event::PointerMoved{{180, 240}}, gui::event::MouseWheel{{0, -2000}, {}}});
  v.h.frame();
  const float before = v.box("Player 12").min.y;
  for (const bool loading : {true, false}) {
    SCOPED_TRACE(loading ? "refreshing" : "refreshed");
    v.h.shared.lock()->board.loading = loading;
    // The scroll area settles on the frame after the page's height changes: look at both.
    for (int frame = 0; frame < 2; ++frame) {
      v.h.frame();
      EXPECT_EQ(v.h.shows_text("Refresh Now"), !loading);
      // Compared exactly: the row may not shift by even a fraction of a point, neither when the
      // refresh starts nor when it ends.
      EXPECT_EQ(v.box("Player 12").min.y, before) << "frame " << frame;
    }
  }
}

// Without a board the page shows one of three things: nothing yet, loading, or the whole error
// with a button to try again. Once a board is there it stays, and an error only adds its shortened
// text.
TEST(LeaderboardPage, LoadingEmptyAndErrorStates) {
  BoardView v;
  v.h.frame();
  EXPECT_TRUE(v.h.shows_text("Nothing yet."));
  v.h.shared.lock()->board.loading = true;
  v.h.frame();
  EXPECT_TRUE(v.h.shows_text("Loading the board" + kEllipsis));

  {
    auto state = v.h.shared.lock();
    state->board.loading = false;
    state->board.error = "The server could not be reached. Check the connection.";
  }
  v.h.frame();
  EXPECT_TRUE(v.h.shows_text("The board could not be loaded"));
  EXPECT_TRUE(v.h.shows_text("The server could not be reached. Check the connection."));
  v.h.click(v.box("Try Again").center());
  // `at` throws on an empty queue, so a button that queues nothing fails the test here.
  EXPECT_TRUE(std::holds_alternative<request::LoadLeaderboard>(v.take_queue().at(0)));

  // A failure while a board shows keeps the board and adds the snippet.
  const std::string long_error(75, 'e');
  v.h.shared.lock()->board.error = long_error;
  v.show(board_of({entry(1, "Priya", 150, "p")}));
  EXPECT_TRUE(v.h.shows_text("Priya"));
  EXPECT_TRUE(v.h.shows_text(std::string(60, 'e') + kEllipsis));
  EXPECT_FALSE(v.h.shows_text("The board could not be loaded"));

  BoardView empty;
  // A board with no rows is a reply and differs from having no board: it gets its own text and
  // still shows the date and the number of players.
  empty.show(board_of({}));
  EXPECT_TRUE(empty.h.shows_text("Nobody has finished a focus round today."));
  EXPECT_TRUE(empty.h.shows_text("Be the first."));
  EXPECT_TRUE(empty.h.shows_text(short_date(test_today()) + kDot + "0 players"));
}

// No minutes decide first, even with a rank of 4. With minutes, a rank gives the place among the
// players, and no rank means that the time is not listed.
TEST(LeaderboardPage, OwnStatusLine) {
  const struct {
    std::optional<std::uint32_t> rank;
    std::uint32_t minutes, players;
    std::string line;
  } cases[] = {
      {4, 0, 9, "You have not finished a focus round today."},
      {1, 75, 1, "You are 1st of 1 with 1 h 15 min."},
      {std::nullopt, 50, 3, "50 min today, kept to yourself."},
  };
  for (const auto& c : cases) {
    BoardView v;
    Leaderboard b = board_of({entry(1, "Priya", 150, "p")});
    // The total is set apart from the rows, because the board lists a single entry while the cases
    // need 1, 3 and 9 players.
    b.players = c.players;
    b.you = entry(c.rank, "Ada", c.minutes, "self", 0, true);
    v.show(b);
    EXPECT_TRUE(v.h.shows_text(c.line)) << c.line;
    EXPECT_TRUE(v.h.shows_text(
        short_date(test_today()) + kDot +
        (c.players == 1 ? std::string("1 player") : std::to_string(c.players) + " players")));
  }
}

// ---- The player profile ----

HeartSent sent(std::string name, std::uint32_t count) {
  // The id follows the same pattern as in `ProfileViewHarness::profile`, so a sender called
  // "Priya" is the player whose profile has the id "id-Priya".
  return {"id-" + name, name, std::nullopt, count};
}

// Adds a stack of open profiles on top of the board. The last one in the stack is the one on
// screen.
struct ProfileViewHarness : BoardView {
  ProfileViewHarness() {
    auto state = h.shared.lock();
    state->board.leaderboard = board_of({entry(1, "Priya", 150, "id-Priya")});
  }
  // Pushes a profile that has already arrived, so nothing is fetched. The inner braces release the
  // lock before the frame.
  void open(PlayerProfile profile) {
    {
      auto state = h.shared.lock();
      state->profile_stack.push_back({profile.id, profile, std::nullopt});
    }
    h.frame();
  }
  static PlayerProfile profile(std::string name, std::vector<HeartDay> days, bool you = false) {
    PlayerProfile p;
    // The id is built before the name is moved out of the argument.
    p.id = "id-" + name;
    p.name = std::move(name);
    p.you = you;
    p.days = std::move(days);
    return p;
  }
  std::vector<std::string> stack_ids() {
    std::vector<std::string> ids;
    for (const auto& view : h.shared.lock()->profile_stack) ids.push_back(view.id);
    return ids;
  }
};

// Each heading must lie above its own senders and below those of the day before it in the list, so
// the newest day is on top. Two days back is 14 December, too old for a word.
TEST(ProfilePage, DaysReadTodayYesterdayAndTheirDate) {
  ProfileViewHarness v;
  const Day today = test_today();
  v.open(ProfileViewHarness::profile(
      "Priya", {{today, {sent("Marcus", 4)}},
                {days_before(today, 1), {sent("Yuki", 3)}},
                {days_before(today, 2), {sent("Tomas", 5), sent("Noor", 1)}}}));
  const float y_today = v.box("Today").center().y;
  const float y_yesterday = v.box("Yesterday").center().y;
  const float y_date = v.box("Mon, 14 Dec").center().y;
  EXPECT_LT(y_today, v.box("Marcus").center().y);
  EXPECT_LT(v.box("Marcus").center().y, y_yesterday);
  EXPECT_LT(y_yesterday, v.box("Yuki").center().y);
  EXPECT_LT(v.box("Yuki").center().y, y_date);
  EXPECT_LT(y_date, v.box("Tomas").center().y);
  EXPECT_LT(v.box("Tomas").center().y, v.box("Noor").center().y);
  EXPECT_TRUE(v.h.shows_text("Heart History"));
  // The count's right edge stays 27 points from the row's right.
  EXPECT_NEAR(v.box("5").center().y, v.box("Tomas").center().y, 1.0f);
}

// The digits around an x and the "->" would show any swap for a multiplication sign or an arrow in
// text that people or the server wrote.
TEST(ProfilePage, NameBioHistoryAndErrorsShowTheCharactersAsTheirWritersTypedThem) {
  const std::string name = "bomb16384x3051", bio = "Runs 3x5 km -> 12:30";
  const std::string sender = "\xE6\x9D\x8E\xE9\x9B\xB7 2x2";  // 李雷 2x2
  ProfileViewHarness v;
  PlayerProfile p = ProfileViewHarness::profile(name, {{test_today(), {sent(sender, 2)}}});
  p.bio = bio;
  v.open(p);
  for (const std::string& text : {name, bio, sender})
    EXPECT_TRUE(drawn_as_written(v.text(text))) << text;
  ProfileViewHarness empty;
  empty.open(ProfileViewHarness::profile(name, {}));
  const std::string none = name + " hasn't sent any hearts yet.";
  EXPECT_TRUE(drawn_as_written(empty.text(none)));
  // An error the server wrote.
  {
    auto state = empty.h.shared.lock();
    // The profile is taken away as well, so the page has only the error to show.
    state->profile_stack.back().profile.reset();
    state->profile_stack.back().error = "Player 16384x3051 -> not found.";
  }
  empty.h.frame();
  EXPECT_TRUE(drawn_as_written(empty.text("Player 16384x3051 -> not found.")));
}

TEST(ProfilePage, EmptyHistoryAndEditProfile) {
  {
    ProfileViewHarness v;
    v.open(ProfileViewHarness::profile("Yuki", {}));
    EXPECT_TRUE(v.h.shows_text("Yuki hasn't sent any hearts yet."));
    EXPECT_FALSE(v.h.shows_text("Edit Profile"));
  }
  // The button follows the bio, or the name itself when the bio is empty, at the same distance.
  float gap_after_bio = 0;
  {
    ProfileViewHarness v;
    PlayerProfile own = ProfileViewHarness::profile("Ada", {}, true);
    own.bio = "Tea first.";
    v.open(own);
    EXPECT_LT(v.box("Ada").max.y, v.box("Tea first.").min.y);
    gap_after_bio = v.box("Edit Profile").min.y - v.box("Tea first.").max.y;
  }
  ProfileViewHarness v;
  v.open(ProfileViewHarness::profile("Ada", {}, true));
  EXPECT_TRUE(v.h.shows_text("Hearts you send will appear here."));
  // The distance measured under the bio must hold under the name, so an empty bio leaves no blank
  // line behind.
  EXPECT_NEAR(v.box("Edit Profile").min.y - v.box("Ada").max.y, gap_after_bio, 0.01f);
  v.h.click(v.box("Edit Profile").center());
  EXPECT_EQ(v.h.app.page, Page::Account);
  // Leaving for the Account page closes the open profiles too.
  EXPECT_TRUE(v.stack_ids().empty());
}

TEST(ProfilePage, LoadingAndErrorTexts) {
  ProfileViewHarness v;
  // An entry with neither a profile nor an error is one still being fetched. Setting the error
  // alone is enough to end the loading text.
  v.h.shared.lock()->profile_stack.push_back({"x", std::nullopt, std::nullopt});
  v.h.frame();
  EXPECT_TRUE(v.h.shows_text("Loading the profile" + kEllipsis));
  v.h.shared.lock()->profile_stack.back().error = "That player could not be found.";
  v.h.frame();
  EXPECT_TRUE(v.h.shows_text("That player could not be found."));
  EXPECT_FALSE(v.h.shows_text("Loading the profile" + kEllipsis));
  EXPECT_FALSE(v.h.shows_text("Heart History"));
}

// A click on a sender opens that player on top, unless the profile is already in the stack. Then
// the ones above it are closed and the kept profile shows again, so two players who sent each
// other hearts cannot pile up endlessly.
TEST(ProfilePage, RowsOpenProfilesAndReturnToOnesBelow) {
  ProfileViewHarness v;
  const Day today = test_today();
  v.open(ProfileViewHarness::profile("Priya", {{today, {sent("Marcus", 4)}}}));
  v.h.click(v.box("Marcus").center());
  EXPECT_EQ(v.stack_ids(), (std::vector<std::string>{"id-Priya", "id-Marcus"}));
  auto queue = v.take_queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(std::get<request::FetchPlayer>(queue[0]).player_id, "id-Marcus");

  // Marcus's history names Priya, whose profile is open below: back to it, nothing fetched.
  {
    auto state = v.h.shared.lock();
    // Fills in the reply by hand; until then Marcus's page has no rows to click.
    state->profile_stack.back().profile =
        ProfileViewHarness::profile("Marcus", {{today, {sent("Priya", 2)}}});
  }
  v.h.frame();
  v.h.click(v.box("Priya").center());
  EXPECT_EQ(v.stack_ids(), (std::vector<std::string>{"id-Priya"}));
  EXPECT_TRUE(v.take_queue().empty());
  // Marcus is a sender in Priya's history, so seeing the name shows that her profile was kept.
  EXPECT_TRUE(v.h.shows_text("Marcus"));

  // A long name in a row is cut before the count.
  {
    auto state = v.h.shared.lock();
    state->profile_stack.back().profile =
        ProfileViewHarness::profile("Priya", {{today, {sent(std::string(90, 'L'), 7)}}});
  }
  v.h.frame();
  bool cut = false;
  for (const auto& s : v.h.shapes) {
    const auto* t = s.as<gui::TextShape>();
    if (t && t->galley->text().starts_with("LLL")) {
      cut = t->galley->text().ends_with(kEllipsis);
      // The cut name must end about 8 points before the count; the 7.9 leaves a little room for
      // rounding.
      EXPECT_LT(t->pos.x + t->galley->size().x, v.box("7").min.x - 7.9f);
    }
  }
  // The flag stays false when no such row is found, so a missing name fails as well as an uncut
  // one.
  EXPECT_TRUE(cut);
}

}  // namespace
}  // namespace quill::ui
