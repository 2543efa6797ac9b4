/*
 * Lays out the application window for one frame: background, title bar, then either the timer
 * screen or the open page with a row of tabs under it. app.page_open decides between the two and
 * app.page names the page, so navigating means setting these. The title bar is handled first and
 * the tabs last, so a page opened above is drawn in the same frame, while one chosen by tab
 * appears in the next. Leaderboard and profile return clicks as actions, applied once they are
 * drawn; a request for the account page travels back as a flag.
 */
#include "ui/window.h"

#include "api/board_requests.h"
#include "core/request_queue.h"
#include "gui/bidi.h"
#include "gui/widgets/scroll_area.h"
#include "protocol/session.h"
#include "records/catalogue.h"
#include "records/text.h"
#include "ui/kit/avatar.h"
#include "ui/kit/colors.h"
#include "ui/kit/icons.h"
#include "ui/kit/keys.h"
#include "ui/kit/widgets.h"
#include "ui/pages/about.h"
#include "ui/pages/account.h"
#include "ui/pages/leaderboard.h"
#include "ui/pages/settings.h"
#include "ui/pages/stats.h"
#include "ui/pages/themes_page.h"
#include "ui/timer/celebration.h"
#include "ui/timer/timer_screen.h"

namespace quill::ui {

namespace {

struct Tab {
  Page page;
  Icon icon;
  const char* tooltip;
};
// The order is that on screen from left to right. draw_tabs divides the width by a written 7, so a
// change in the number of entries needs that figure changed as well.
constexpr Tab kTabs[] = {
    {Page::Timer, Icon::Clock, "Timer"},
    {Page::Options, Icon::Sliders, "Options"},
    {Page::Themes, Icon::Palette, "Themes"},
    {Page::Activity, Icon::Calendar, "Activity"},
    {Page::Leaderboard, Icon::Trophy, "Leaderboard"},
    {Page::Account, Icon::Cloud, "Account"},
    {Page::About, Icon::Info, "About"},
};

// A square of 34 points whose middle lies 20 below the top, level with the title text.
gui::Rect button_rect(float centre_x, float top) {
  return gui::Rect::from_min_max({centre_x - 17, top + 3}, {centre_x + 17, top + 37});
}

// A session on another server counts as none, so the title bar then offers to sign in.
bool signed_out(const AppState& state) {
  return is_blank(state.config.account.token) || session_on_other_server(state.config.account);
}

// Hides the window to the tray when that is switched on and the tray is really shown (its host
// may have gone since start-up, and a hidden window would have no way back); true when it did.
bool hide_to_tray(TimerApp& app, gui::Context& ctx, bool switched_on) {
  if (!(app.window_view && app.tray && app.tray->connected() && switched_on)) return false;
  ctx.send_viewport_cmd(gui::ViewportCommand::visible(false));
  return true;
}

// The title bar's close button, and a close asked for by the window system (Alt+F4, a taskbar).
void close_window(TimerApp& app, gui::Context& ctx, const AppState& state) {
  // A hidden window has to live on, so a close that is already under way is called off after
  // hiding it.
  if (hide_to_tray(app, ctx, state.config.close_to_tray)) {
    ctx.send_viewport_cmd(gui::ViewportCommand::cancel_close());
  } else {
    ctx.send_viewport_cmd(gui::ViewportCommand::close());
  }
}

void draw_title_bar(TimerApp& app, const Theme& theme, AppState& state, gui::Ui& ui,
                    const gui::Rect& r) {
  gui::Context& ctx = ui.ctx();
  const float x0 = r.min.x, x1 = r.max.x, y0 = r.min.y;
  gui::Rect bar = gui::Rect::from_min_max({x0, y0}, {x1, y0 + kTitleBarHeight});
  // Not a Tab stop: the keyboard has nothing to do on an invisible area.
  gui::Response drag =
      ui.interact(bar, ui.id().with("title-bar"), gui::Sense::click_and_drag().unfocusable());
  // Sent once, at the start of the drag; from then on the window system moves the window.
  if (drag.drag_started) ctx.send_viewport_cmd(gui::ViewportCommand::start_drag());

  gui::Painter painter = ui.painter();
  painter.text({(x0 + x1) / 2, y0 + 20}, gui::kCenterCenter, window_title(app, state),
               gui::FontId::proportional(16),
               to_color32(app.page_open ? theme.text : theme.text_dim));

  // Left slot.
  if (app.page_open) {
    if (icon_button(ui, button_rect(x0 + 28, y0), Icon::Back, theme, false).clicked) {
      // Back leaves one level at a time: with two profiles stacked it takes two clicks to the
      // leaderboard and a third to the timer. Only that last step closes the page and drops the
      // theme draft.
      if (!state.profile_stack.empty()) {
        state.profile_stack.pop_back();
      } else {
        app.page_open = false;
        app.theme_draft.reset();
      }
    }
  } else {
    gui::Response account;
    if (signed_out(state)) {
      account = icon_button(ui, button_rect(x0 + 28, y0), Icon::Person, theme, false);
      account.on_hover_text("Sign in");
    } else {
      const AccountConfig& a = state.config.account;
      // Stays empty without an avatar or when picture_texture has nothing to give; the button is
      // then left with the display name.
      std::optional<gui::TextureId> texture;
      if (a.avatar) {
        if (auto handle = picture_texture(state, *a.avatar)) texture = handle->id;
      }
      account = avatar_button(ui, button_rect(x0 + 28, y0), texture, a.display_name, theme);
      account.on_hover_text(
          gui::RichText(gui::isolate_outside_text(a.display_name) + " \xC2\xB7 profile")
              .as_written());
    }
    if (account.clicked) {
      app.page_open = true;
      app.page = Page::Account;
      app.account_form.scroll_to_top = true;
    }
    gui::Response board = icon_button(ui, button_rect(x0 + 62, y0), Icon::Trophy, theme, false);
    board.on_hover_text("Leaderboard");
    if (board.clicked) {
      app.page_open = true;
      app.page = Page::Leaderboard;
    }
  }

  // Minimise before close, so that Tab goes through the title bar from left to right.
  if (icon_button(ui, button_rect(x1 - 64, y0), Icon::Minimize, theme, false).clicked) {
    if (!hide_to_tray(app, ctx, state.config.minimize_to_tray)) {
      ctx.send_viewport_cmd(gui::ViewportCommand::minimized(true));
    }
  }
  // The button stands first in the condition because || stops at the first true operand: the other
  // way round it would not be drawn in a frame with a close request.
  if (icon_button(ui, button_rect(x1 - 28, y0), Icon::Close, theme, false).clicked ||
      ctx.input([](const gui::InputState& in) { return in.close_requested(); })) {
    close_window(app, ctx, state);
  }
}

void draw_tabs(TimerApp& app, const Theme& theme, AppState& state, gui::Ui& ui,
               const gui::Rect& r) {
  const float w = r.width();
  const float y1 = r.max.y;
  for (std::size_t i = 0; i < std::size(kTabs); ++i) {
    const Tab& tab = kTabs[i];
    // With a width of 350 each tab gets 50 and its button 42, four points clear on either side.
    float left = r.min.x + static_cast<float>(i) * w / 7;
    float right = r.min.x + static_cast<float>(i + 1) * w / 7;
    // Read before the click is handled, so the marker moves to a newly chosen tab in the next
    // frame.
    bool current = app.page == tab.page;
    gui::Rect cell = gui::Rect::from_min_max({left + 4, y1 - 42}, {right - 4, y1 - 4});
    gui::Response response = icon_button(ui, cell, tab.icon, theme, current);
    response.on_hover_text(tab.tooltip);
    if (response.clicked) {
      app.page = tab.page;
      // Draft and profiles belong to the page being left. A profile still on the stack would make
      // Back on the new page step through profiles that are not on view. A click on the current
      // tab clears them too, which leads from a profile back to the leaderboard.
      app.theme_draft.reset();
      state.profile_stack.clear();
    }
    if (current) {
      float centre = (left + right) / 2;
      ui.painter().line_segment({centre - 15, y1 - 1.5f}, {centre + 15, y1 - 1.5f},
                                gui::Stroke{3, to_color32(theme.accent)});
    }
  }
}

void apply_board_action(AppState& state, const BoardAction& action, Instant now,
                        bool& go_to_account) {
  switch (action.kind) {
    case BoardAction::Kind::None:
      break;
    case BoardAction::Kind::Refresh:
      state.board.fetched_at.reset();
      enqueue_request(state, request::LoadLeaderboard{});
      break;
    case BoardAction::Kind::OpenAccount:
      go_to_account = true;
      break;
    case BoardAction::Kind::Heart:
      // A heart inside the cooldown of the previous one is dropped without a trace.
      if (apply_local_heart(state.board, action.player_id, now)) {
        // Queued only when the local board took the heart, so the two agree.
        enqueue_request(state, request::SendHeart{action.player_id});
      }
      break;
    case BoardAction::Kind::OpenProfile:
      open_player_profile(state, action.player_id);
      break;
  }
}

void apply_profile_action(AppState& state, const ProfileAction& action, bool& go_to_account) {
  switch (action.kind) {
    case ProfileAction::Kind::None:
      break;
    case ProfileAction::Kind::OpenAccount:
      // Emptied for the same reason as in draw_tabs. The leaderboard's own OpenAccount needs no
      // such step, since the board is drawn only while the stack is empty.
      state.profile_stack.clear();
      go_to_account = true;
      break;
    case ProfileAction::Kind::OpenProfile:
      open_player_profile(state, action.player_id);
      break;
  }
}

}  // namespace

std::string window_title(const TimerApp& app, const AppState& state) {
  if (!app.page_open) return "Quillbloom";
  switch (app.page) {
    case Page::Timer:
      return "Timer";
    case Page::Options:
      return "Options";
    case Page::Themes:
      // A draft means the page is showing a theme being made or changed, and its stored name tells
      // which of the two.
      if (!app.theme_draft) return "Themes";
      return app.theme_draft->stored_name ? "Edit Theme" : "New Theme";
    case Page::Activity:
      return "Focus";
    case Page::Leaderboard:
      return state.profile_stack.empty() ? "Leaderboard" : "Profile";
    case Page::Account:
      return "Account";
    case Page::About:
      return "About";
  }
  return "Quillbloom";
}

void draw_main_window(TimerApp& app, const Theme& theme, AppState& state, gui::Ui& ui, Instant now,
                      Day today) {
  const gui::Rect r = ui.max_rect();
  ui.painter().rect_filled(r, gui::CornerRadius{}, to_color32(theme.background));
  // Space belongs to the timer screen before any button sees it.
  const bool space = !app.page_open && take_timer_space(ui.ctx());
  // May open or close a page, which is why page_open is tested again below instead of being
  // remembered from above.
  draw_title_bar(app, theme, state, ui, r);

  if (!app.page_open) {
    if (app.capture && app.capture->celebrate) {
      hold_celebration_at(state, *app.capture->celebrate, now);
    }
    draw_timer_screen(ui, r, state, theme, now, today, space);
    return;
  }

  const float x0 = r.min.x, x1 = r.max.x, y0 = r.min.y, y1 = r.max.y;
  ui.painter().rect_filled(
      gui::Rect::from_min_max({x0, y0 + kTitleBarHeight}, {x1, y1 - kTabRowHeight}),
      gui::CornerRadius{}, to_color32(theme.surface));
  // The page keeps its 22-point margins; the scroll bar's own room lies in the right one.
  gui::Rect content = gui::Rect::from_min_max(
      {x0 + 22, y0 + kTitleBarHeight},
      {x1 - 22 + ui.spacing().scroll.allocated_width(), y1 - kTabRowHeight});
  // The scroll area is identified by page and top profile, so their scroll positions are kept
  // apart and a newly opened profile does not take over the offset of the one before.
  gui::Id scroll_id = gui::Id::make(static_cast<int>(app.page));
  if (!state.profile_stack.empty()) scroll_id = scroll_id.with(state.profile_stack.back().id);
  bool go_to_account = false;
  ui.allocate_ui_at_rect(content, [&](gui::Ui& area) {
    gui::ScrollArea::vertical()
        .id_salt(scroll_id.value())
        .auto_shrink(false)
        .show(area, [&](gui::Ui& page_ui) {
          draw_page(page_ui, app, state, theme, go_to_account, now, today);
        });
  });
  // Followed only once the page is finished, so app.page does not change while draw_page works
  // with it; the tabs drawn next already mark Account.
  if (go_to_account) app.page = Page::Account;
  draw_tabs(app, theme, state, ui, r);
}

void draw_page(gui::Ui& ui, TimerApp& app, AppState& state, const Theme& theme, bool& go_to_account,
               Instant now, Day today) {
  ui.add_space(12);
  switch (app.page) {
    // This is the page of timer settings; the timer itself is drawn by draw_timer_screen while no
    // page is open.
    case Page::Timer:
      timer_settings_page(ui, state, theme);
      break;
    case Page::Options:
      options_page(ui, state, theme);
      break;
    case Page::Themes:
      themes_page(ui, app.theme_draft, app.gallery_family, state, theme);
      break;
    case Page::Activity:
      stats_page(ui, app.weeks_back, app.scroll_to_goals, state, theme, today);
      break;
    case Page::Account:
      account_page(ui, app.account_form, state, theme);
      break;
    case Page::About:
      about_page(ui, app.about_icon, state, theme);
      break;
    case Page::Leaderboard:
      // The top profile hides the board. Either draw call finishes and hands back its action
      // before that is applied, so an action never alters the stack halfway through drawing.
      if (!state.profile_stack.empty()) {
        apply_profile_action(state, draw_player_profile(ui, state, theme, today), go_to_account);
      } else {
        apply_board_action(state, draw_leaderboard(ui, state, theme, now), now, go_to_account);
      }
      break;
  }
  ui.add_space(14);
}

// Points the gallery at the family of the theme in use; it neither opens the page nor touches a
// draft.
void open_active_theme_family(TimerApp& app, const Config& config) {
  app.gallery_family = theme_category(active_theme(config));
}

}  // namespace quill::ui
