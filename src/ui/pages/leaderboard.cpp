/*
 * Draws the leaderboard and the player profiles reached from it, and turns clicks into a
 * BoardAction or ProfileAction that is returned to the caller instead of being carried out here.
 * Pictures are looked up before the layout starts, because the lookup needs the changeable state
 * while the row functions get finished texture ids. For a visitor who isn't signed in, clicks on
 * faces and hearts lead to the account page. The text helpers after the unnamed namespace build
 * the status, tooltip, rank and day wording that the rows and headings show.
 */
#include "ui/pages/leaderboard.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <numbers>
#include <utility>

#include "core/request_queue.h"
#include "gui/bidi.h"
#include "gui/widgets/button.h"
#include "pictures/avatar_size.h"
#include "protocol/session.h"
#include "records/text.h"
#include "ui/kit/avatar.h"
#include "ui/kit/colors.h"
#include "ui/kit/geometry.h"
#include "ui/kit/widgets.h"
#include "ui/pages/stats.h"

namespace quill::ui {
namespace {

using gui::Color32;
using gui::FontId;
using gui::RichText;

constexpr float kBoardRowHeight = 38.0f;
constexpr float kProfileRowHeight = 42.0f;
// Used twice in board_row, for the room held back from the name and for the clickable column
// itself. Both must use the same width, or the heart would run into the minutes.
constexpr float kHeartColumnWidth = 26.0f;
// Counted in characters after decoding, not in bytes.
constexpr std::size_t kSnippetLength = 60;

// The outline every row gets in the inked styles.
gui::Stroke row_outline(const Theme& theme) {
  if (std::optional<Color32> ink = style_ink(theme.style)) return gui::Stroke(1.3f, *ink);
  return gui::Stroke();
}

// Reduces the handle to its id, which is what the drawing functions take. An empty result is
// normal and is passed on to paint_avatar together with the player's name.
std::optional<gui::TextureId> texture_for(AppState& state,
                                          const std::optional<std::string>& address) {
  if (std::optional<TextureHandle> handle = picture_texture(state, address)) return handle->id;
  return std::nullopt;
}

// Sets size and colour only. The centring comes from the vertical_centered column that the callers
// draw into.
void centred_label(gui::Ui& ui, std::string text, float size, Color32 color) {
  ui.label(RichText(std::move(text)).size(size).color(color));
}

// The viewer's own row tells what was received, while another player's row offers to send. A heart
// can be sent more than once, so the wording changes to "another heart" instead of the offer
// ending.
std::string hearts_tooltip(const Entry& entry) {
  if (entry.you) {
    if (entry.hearts == 0) return "Hearts other players send you today show here";
    if (entry.hearts == 1) return "1 heart from other players today";
    return std::to_string(entry.hearts) + " hearts from other players today";
  }
  const std::string name = gui::isolate_outside_text(entry.name);
  return entry.hearted ? "Send " + name + " another heart" : "Send " + name + " a heart";
}

std::string players_text(std::uint32_t players) {
  return players == 1 ? "1 player" : std::to_string(players) + " players";
}

// One board row; a click on its avatar or heart replaces `action`.
void board_row(gui::Ui& ui, const Entry& entry, std::optional<gui::TextureId> texture,
               bool signed_in, const Theme& theme, BoardAction& action) {
  auto [row, row_response] =
      ui.allocate_exact_size({ui.available_width(), kBoardRowHeight}, gui::Sense::hover());
  row_response.on_hover_text(RichText(board_row_tooltip(entry)).as_written());
  gui::Painter painter = ui.painter();
  const float left = row.min.x, right = row.max.x, my = row.center().y;

  const Color32 fill = entry.you ? mix_color(theme.surface, theme.accent, 0.22f)
                                 : mix_color(theme.surface, theme.muted, 0.14f);
  gui::Stroke outline = row_outline(theme);
  // Only the colour changes for the viewer's own row, and only where the style draws an outline at
  // all. Other styles mark that row by its accent-tinted fill alone.
  if (entry.you && outline.width > 0) outline.color = to_color32(theme.accent);
  painter.rect(row, gui::CornerRadius::same(7), fill, outline);

  // An empty rank doesn't equal 1, so an unranked entry falls through both branches and its rank
  // column stays blank.
  if (entry.rank == 1u) {
    painter.text({left + 16, my}, gui::kCenterCenter, "\xF0\x9F\x94\xA5", FontId::proportional(16),
                 kFlame);
  } else if (entry.rank) {
    painter.text({left + 16, my}, gui::kCenterCenter, std::to_string(*entry.rank),
                 FontId::proportional(14), to_color32(theme.text_dim));
  }

  // Drawn before the name because its measured width decides how much room the name may take.
  const gui::Rect minutes =
      painter.text({right - 10, my}, gui::kRightCenter, duration_text(entry.minutes),
                   FontId::proportional(14), to_color32(theme.text));

  const gui::Rect face = gui::Rect::from_center_size({left + 39, my}, {26, 26});
  paint_avatar(painter, face, texture, entry.name, theme);

  // Room for the heart is reserved only for an entry with an id, since the heart can't be drawn or
  // clicked without one. The number is laid out here to learn its width and painted further down.
  std::shared_ptr<const gui::Galley> count;
  float heart_area = 0;
  if (entry.id) {
    heart_area = kHeartColumnWidth;
    if (entry.hearts > 0) {
      count = painter.layout_no_wrap(std::to_string(entry.hearts), FontId::proportional(12.5f),
                                     to_color32(theme.text_dim));
      heart_area += count->size().x + 2;
    }
  }

  // The placeholder name "Me" already says whose row it is, so it doesn't get "(you)" added.
  const std::string shown = entry.you && entry.name != "Me"
                                ? gui::isolate_outside_text(entry.name) + " (you)"
                                : std::string(entry.name);
  const float name_left = left + 60;
  // What is left between the avatar and the minutes once the heart has its room. In a row from 0
  // to 400 with minutes 50 wide, that is 400 - 16 - 50 - 60 - 26 = 248; a heart count 7 wide takes
  // off 9 more and leaves 239. The name is given at least 20.
  const float name_width = std::max(20.0f, right - 16 - minutes.width() - name_left - heart_area);
  std::shared_ptr<const gui::Galley> name = one_line_label(
      painter, shown, FontId::proportional(14.5f), to_color32(theme.text), name_width);
  painter.galley({name_left, my - name->size().y / 2}, name, to_color32(theme.text));

  // From here on everything acts on a player and needs an id: the link to the profile and the
  // heart. The id also keeps the click areas of different rows apart, as it is part of their
  // widget ids.
  if (!entry.id) return;
  const std::string& id = *entry.id;

  gui::Response face_response =
      ui.interact(face, ui.id().with("face").with(id), gui::Sense::clicks());
  if (face_response.hovered) {
    ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
    face_response.on_hover_text(
        RichText("View " + gui::isolate_outside_text(entry.name) + "'s profile").as_written());
  }
  if (face_response.clicked) {
    // A visitor is sent to sign in and the player's id is dropped, so the profile doesn't open by
    // itself afterwards.
    action = signed_in ? BoardAction{BoardAction::Kind::OpenProfile, id}
                       : BoardAction{BoardAction::Kind::OpenAccount, {}};
  }

  // Placed by the width the name really took, so the heart follows a short name closely instead of
  // standing in a fixed column.
  const float column_left = name_left + name->size().x + 2;
  const gui::Rect column = gui::Rect::from_min_max({column_left, row.min.y},
                                                   {column_left + kHeartColumnWidth, row.max.y});
  // On the viewer's own row the heart only senses hovering: the tooltip with the received hearts
  // still shows, but there is nothing to click.
  gui::Response heart = ui.interact(column, ui.id().with("heart").with(id),
                                    entry.you ? gui::Sense::hover() : gui::Sense::clicks());
  const gui::Pos2 heart_centre = column.center();
  // Full red once sent, a faint preview under the pointer, otherwise just the outline. The
  // viewer's own heart has no preview, as it can't be clicked.
  if (entry.hearted) {
    paint_heart(painter, kHeartRed, kHeartRed, heart_centre, 15);
  } else if (heart.hovered && !entry.you) {
    paint_heart(painter, kFaintHeartRed, kHeartRed, heart_centre, 15);
  } else {
    paint_heart(painter, std::nullopt, to_color32(theme.text_dim), heart_centre, 15);
  }
  if (count) {
    painter.galley({column.max.x - 3, my - count->size().y / 2}, count, to_color32(theme.text_dim));
  }
  if (heart.hovered && !entry.you) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
  heart.on_hover_text(RichText(hearts_tooltip(entry)).as_written());
  if (heart.clicked && !entry.you) {
    action = signed_in ? BoardAction{BoardAction::Kind::Heart, id}
                       : BoardAction{BoardAction::Kind::OpenAccount, {}};
  }
}

// The order of the tests matters: without minutes there is nothing to rank, so that case comes
// first. Minutes without a rank mean the player isn't listed on the board.
std::string own_status_line(const Leaderboard& board, const Entry& you) {
  if (you.minutes == 0) return "You have not finished a focus round today.";
  if (you.rank) {
    return "You are " + ordinal(*you.rank) + " of " + std::to_string(board.players) + " with " +
           duration_text(you.minutes) + ".";
  }
  return duration_text(you.minutes) + " today, kept to yourself.";
}

// `textures` runs parallel to the board's entries, with at least one element for each, in the same
// order. `action` is shared by the rows and holds the last click of the frame.
void draw_board(gui::Ui& column, const BoardState& board_state, const Leaderboard& board,
                const std::vector<std::optional<gui::TextureId>>& textures, bool signed_in,
                const Theme& theme, BoardAction& action) {
  const Color32 dim = to_color32(theme.text_dim);
  centred_label(column, short_date(board.day) + " \xC2\xB7 " + players_text(board.players), 12,
                dim);
  column.add_space(6);
  if (board.entries.empty()) {
    column.add_space(14);
    centred_label(column, "Nobody has finished a focus round today.", 13.5f, dim);
    centred_label(column, "Be the first.", 13.5f, dim);
    column.add_space(14);
  } else {
    for (std::size_t i = 0; i < board.entries.size(); ++i) {
      board_row(column, board.entries[i], textures[i], signed_in, theme, action);
      column.add_space(4);
    }
  }
  column.add_space(8);
  // The viewer's own entry is separate from the listed ones, so this line can appear even when the
  // viewer has no row above.
  if (signed_in && board.you) centred_label(column, own_status_line(board, *board.you), 12.5f, dim);
  // An error here belongs to a failed refresh with an older board still on show, so it stays a
  // small, shortened line below the board. Without a board, draw_leaderboard prints the whole
  // error instead.
  if (board_state.error) {
    column.add_space(4);
    // The server may have written the error.
    column.label(RichText(error_snippet(*board_state.error)).size(11.5f).color(dim).as_written());
  }
}

void sign_in_panel(gui::Ui& column, const Theme& theme, BoardAction& action) {
  column.add_space(10);
  centred_label(column, "Sign in to put your minutes on the board.", 13, to_color32(theme.text));
  column.add_space(4);
  const Color32 label =
      theme.style == ThemeStyle::Editorial ? EDITORIAL_INK : to_color32(theme.surface);
  gui::Response button = column.add(gui::Button(RichText("Sign In").size(14).color(label))
                                        .fill(to_color32(theme.accent))
                                        .stroke(gui::Stroke())
                                        .min_size({160, 30}));
  if (button.hovered) column.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
  if (button.clicked) action = {BoardAction::Kind::OpenAccount, {}};
}

std::string age_text(Duration age) {
  // Rounded down to whole seconds, so 2.9 seconds still reads "just now". From two minutes on the
  // division also rounds down: 150 seconds give "2m ago". Hours aren't used, so two hours read
  // "120m ago".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(age).count();
  if (seconds < 3) return "just now";
  if (seconds < 60) return std::to_string(seconds) + "s ago";
  if (seconds < 120) return "a minute ago";
  return std::to_string(seconds / 60) + "m ago";
}

// The whole row is one button that opens the player's profile. It is filled after its response is
// known, so the lighter or stronger tint matches the pointer in the same frame.
void profile_row(gui::Ui& ui, const HeartSent& sent, std::optional<gui::TextureId> texture,
                 const Theme& theme, ProfileAction& action) {
  auto [row, response] =
      ui.allocate_exact_size({ui.available_width(), kProfileRowHeight}, gui::Sense::clicks());
  if (response.hovered) {
    ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
    response.on_hover_text(
        RichText("View " + gui::isolate_outside_text(sent.name) + "'s profile").as_written());
  }
  gui::Painter painter = ui.painter();
  const float left = row.min.x, right = row.max.x, my = row.center().y;
  painter.rect(row, gui::CornerRadius::same(7),
               mix_color(theme.surface, theme.muted, response.hovered ? 0.26f : 0.14f),
               row_outline(theme));
  paint_avatar(painter, gui::Rect::from_center_size({left + 22, my}, {28, 28}), texture, sent.name,
               theme);
  paint_heart(painter, kHeartRed, kHeartRed, {right - 16, my}, 14);
  // The number ends 27 from the right edge and the heart is centred at 16, so they don't meet. The
  // left edge of the number in turn limits the name, so a longer count shortens the name and isn't
  // covered by it.
  const gui::Rect count =
      painter.text({right - 27, my}, gui::kRightCenter, std::to_string(sent.count),
                   FontId::proportional(13), to_color32(theme.text_dim));
  const float name_left = left + 45;
  std::shared_ptr<const gui::Galley> name =
      one_line_label(painter, sent.name, FontId::proportional(14), to_color32(theme.text),
                     std::max(20.0f, count.min.x - 8 - name_left));
  painter.galley({name_left, my - name->size().y / 2}, name, to_color32(theme.text));
  if (response.clicked) action = {ProfileAction::Kind::OpenProfile, sent.id};
}

}  // namespace

// One key per entry, in board order and including the empty ones, so that index i means the same
// player in the keys, the textures and the rows. The viewer's own picture goes last, where it
// can't shift the others.
std::vector<std::optional<std::string>> board_picture_keys(const Leaderboard& board) {
  std::vector<std::optional<std::string>> keys;
  keys.reserve(board.entries.size() + 1);
  for (const Entry& entry : board.entries) keys.push_back(entry.avatar);
  if (board.you) keys.push_back(board.you->avatar);
  return keys;
}

std::string board_status_line(const BoardState& board, Instant now) {
  const std::string every = "refreshes every " + std::to_string(kBoardRefreshSeconds) + " seconds";
  // A running refresh comes before the age, because the old board and its time are still there
  // while the new one loads. Without a time nothing has been fetched yet, and only the interval is
  // given.
  if (board.loading) return "Refreshing\xE2\x80\xA6";
  if (!board.fetched_at)
    return "Refreshes every " + std::to_string(kBoardRefreshSeconds) + " seconds";
  return "Updated " + age_text(elapsed_between(*board.fetched_at, now)) + " \xC2\xB7 " + every;
}

// Keeps the first sentence and then limits its length, so "Timed out. Try again later." becomes
// "Timed out.". A full stop counts as an end only with a space after it, which leaves names such
// as "file.txt" whole.
std::string error_snippet(std::string_view text) {
  std::string first;
  if (std::size_t stop = text.find(". "); stop != std::string_view::npos) {
    first = std::string(trim_white_space(text.substr(0, stop))) + ".";
  } else {
    first = std::string(trim_white_space(text));
  }
  // Cut as characters and not as bytes, because a cut inside a multi-byte character would leave
  // broken UTF-8. Text of exactly 60 characters is returned unchanged.
  std::u32string chars = decode_utf8(first);
  if (chars.size() <= kSnippetLength) return first;
  chars.resize(kSnippetLength);
  while (!chars.empty() && is_white_space(chars.back())) chars.pop_back();
  std::string out;
  for (char32_t c : chars) append_utf8(out, c);
  // The ellipsis comes on top of the 60, so a shortened text can have 61 characters. White space
  // at the cut has been removed, so the mark follows a word directly.
  return out + "\xE2\x80\xA6";
}

std::string ordinal(std::uint32_t n) {
  const std::uint32_t tens = n % 100;
  const char* suffix = "th";
  // Numbers ending in 11, 12 or 13 take "th" despite their last digit. 111 leaves 11 and gives
  // "111th", while 121 leaves 21 and gives "121st". Testing n itself instead of n % 100 would get
  // 111 wrong.
  if (tens < 11 || tens > 13) {
    switch (n % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  return std::to_string(n) + suffix;
}

std::string board_row_tooltip(const Entry& entry) {
  const std::string rounds =
      entry.sessions == 1 ? "1 focus round" : std::to_string(entry.sessions) + " focus rounds";
  const std::string dot = " \xC2\xB7 ";
  // The parts are joined in a fixed order, for example a name, the minutes, "3 focus rounds" and
  // "2nd". An entry without a rank ends in "not listed", so the line has the same number of parts
  // for everyone.
  return (entry.you ? std::string("You") : entry.name) + dot + duration_text(entry.minutes) + dot +
         rounds + dot + (entry.rank ? ordinal(*entry.rank) : std::string("not listed"));
}

std::string heart_day_label(Day day, Day today) {
  if (day == today) return "Today";
  // Steps back by calendar day, so the last day of a month is still "Yesterday" on the first of
  // the next. Any other day, a later one included, gets its short date.
  if (day == previous_day(today)) return "Yesterday";
  return short_date(day);
}

void paint_heart(gui::Painter& painter, std::optional<gui::Color32> fill, gui::Color32 outline,
                 gui::Pos2 centre, float size) {
  // Everything in the shape is scaled by this factor, including the two dots at the end, so they
  // stay on the heart's middle line at any size.
  const float s = size / 34.0f;
  constexpr float kPi = std::numbers::pi_v<float>;
  // The right half runs from 0 to pi and the left from 2 pi back to pi, so both start at one
  // shared point and end at the other.
  std::vector<gui::Pos2> right_half = heart_points(centre, s, 0, kPi);
  std::vector<gui::Pos2> left_half = heart_points(centre, s, 2 * kPi, kPi);
  if (fill) {
    // One outline round both halves: two fills meeting on the middle line would each
    // half-cover its pixels there and leave a light seam.
    std::vector<gui::Pos2> whole = right_half;
    // Walks the left half backwards to close the outline and leaves out its two end points, which
    // the right half already has. With right a b c and left a d c the result is a b c d. Each half
    // needs at least two points for these iterators to be valid.
    whole.insert(whole.end(), left_half.rbegin() + 1, left_half.rend() - 1);
    painter.polygon(std::move(whole), *fill, gui::PathStroke());
  }
  const float width = outline.a == 0 ? 0.0f : 1.3f;
  // The halves are moved from here on, which is why the filled outline above was built from a
  // copy.
  painter.line(std::move(right_half), gui::PathStroke(width, outline));
  painter.line(std::move(left_half), gui::PathStroke(width, outline));
  // Small dots in the outline colour at the two places where the halves meet, covering the joints
  // between the separate lines.
  painter.circle_filled({centre.x, centre.y - 7.5f * s}, 0.7f, outline);
  painter.circle_filled({centre.x, centre.y + 14.5f * s}, 0.7f, outline);
}

BoardAction draw_leaderboard(gui::Ui& ui, AppState& state, const Theme& theme, Instant now) {
  // The age of the board is shown in seconds, so the page has to be drawn again each second even
  // when the user does nothing.
  ui.ctx().request_repaint_after(std::chrono::seconds(1));
  BoardAction action;
  const bool signed_in = signed_in_here(state.config.account);
  const BoardState& board = state.board;
  const Color32 dim = to_color32(theme.text_dim);

  // Collected before the layout because picture_texture needs the state, which draw_board isn't
  // given. The order of the keys is kept, as draw_board finds a row's texture by its index.
  std::vector<std::optional<gui::TextureId>> textures;
  if (board.leaderboard) {
    for (const auto& key : board_picture_keys(*board.leaderboard)) {
      textures.push_back(texture_for(state, key));
    }
  }

  ui.vertical_centered([&](gui::Ui& column) {
    centred_label(column, "Focus time", 15, to_color32(theme.text));
    column.add_space(2);
    // A board that has been loaded once wins over an error or a running refresh, so the page
    // doesn't fall back to a message while there is something to show.
    if (board.leaderboard) {
      draw_board(column, board, *board.leaderboard, textures, signed_in, theme, action);
    } else if (board.error) {
      column.add_space(12);
      column.label(RichText("The board could not be loaded").size(14));
      column.add_space(4);
      centred_label(column, *board.error, 12.5f, to_color32(theme.focus));
      column.add_space(8);
      if (text_button(column, "Try Again", theme, 13.5f).clicked) {
        action = {BoardAction::Kind::Refresh, {}};
      }
      column.add_space(12);
    } else {
      column.add_space(20);
      centred_label(column, board.loading ? "Loading the board\xE2\x80\xA6" : "Nothing yet.", 13.5f,
                    dim);
      column.add_space(20);
    }
    if (!signed_in) sign_in_panel(column, theme, action);
    column.add_space(10);
    centred_label(column, board_status_line(board, now), 11.5f, dim);
    // While a refresh runs the button is hidden but keeps its room: the page would otherwise
    // grow shorter every 15 seconds and a page scrolled to its end would jump.
    if (board.loading) {
      text_button_space(column, "Refresh Now", 12.5f);
    } else if (text_button(column, "Refresh Now", theme, 12.5f).clicked) {
      // Drawn last, so a refresh replaces any action set higher up in the same frame.
      action = {BoardAction::Kind::Refresh, {}};
    }
  });
  return action;
}

ProfileAction draw_player_profile(gui::Ui& ui, AppState& state, const Theme& theme, Day today) {
  ProfileAction action;
  if (state.profile_stack.empty()) return action;
  // The top of the stack is the profile being viewed. The reference is used only until the copy
  // below is made; the error and loading cases return before any picture lookup.
  const ProfileView& view = state.profile_stack.back();
  if (!view.profile) {
    ui.vertical_centered([&](gui::Ui& column) {
      column.add_space(30);
      if (view.error) {
        column.label(RichText(*view.error).size(13.5f).color(to_color32(theme.focus)).as_written());
      } else {
        centred_label(column, "Loading the profile\xE2\x80\xA6", 13.5f, to_color32(theme.text_dim));
      }
    });
    return action;
  }
  // A copy: the picture lookups below may change the state the view lives in.
  const PlayerProfile profile = *view.profile;

  const std::optional<gui::TextureId> own_texture = texture_for(state, profile.avatar);
  std::map<std::string, std::optional<gui::TextureId>> textures;
  for (const HeartDay& day : profile.days) {
    for (const HeartSent& sent : day.sent) {
      // The same player can appear on several days, so each picture address is looked up once per
      // frame. Empty results are stored as well, which keeps a picture that isn't ready from being
      // asked for again for every row.
      if (sent.avatar && !textures.contains(*sent.avatar)) {
        textures[*sent.avatar] = texture_for(state, sent.avatar);
      }
    }
  }

  const Color32 dim = to_color32(theme.text_dim);
  ui.vertical_centered([&](gui::Ui& column) {
    auto [box, box_response] =
        column.allocate_exact_size({column.available_width(), 80}, gui::Sense::hover());
    gui::Painter painter = column.painter();
    paint_avatar(painter,
                 gui::Rect::from_center_size(
                     box.center(), {pictures::kLargeAvatarSide, pictures::kLargeAvatarSide}),
                 own_texture, profile.name, theme);
    column.add_space(2);
    column.label(RichText(profile.name).size(18).color(to_color32(theme.text)).as_written());
    if (!profile.bio.empty()) {
      column.add_space(2);
      column.label(RichText(profile.bio).size(13).color(dim).as_written());
    }
    if (profile.you) {
      column.add_space(2);
      if (text_button(column, "Edit Profile", theme, 13).clicked) {
        // The viewer's own profile is edited on the account page, so this asks the caller to go
        // there and needs no player id.
        action = {ProfileAction::Kind::OpenAccount, {}};
      }
    }
    column.add_space(14);
    column.label(RichText("Heart History").size(14.5f));
    column.add_space(2);
  });

  // Hearts listed here are the ones this player has sent, not received, which is why the empty
  // text speaks of sending.
  if (profile.days.empty()) {
    const std::string empty =
        profile.you ? std::string("Hearts you send will appear here.")
                    : gui::isolate_outside_text(profile.name) + " hasn't sent any hearts yet.";
    ui.label(RichText(empty).size(12.5f).color(dim).as_written());
    return action;
  }
  for (const HeartDay& day : profile.days) {
    ui.add_space(6);
    ui.label(RichText(heart_day_label(day.day, today)).size(12).color(dim));
    for (const HeartSent& sent : day.sent) {
      std::optional<gui::TextureId> texture;
      // The address is sure to be in the map, since the loop above went through the same days.
      // Without an address the texture stays empty.
      if (sent.avatar) texture = textures[*sent.avatar];
      profile_row(ui, sent, texture, theme, action);
      ui.add_space(2);
    }
  }
  return action;
}

}  // namespace quill::ui
