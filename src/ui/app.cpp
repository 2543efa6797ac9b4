/*
 * Builds the app at start-up and runs its frames. create_app connects the tray, the worker and the
 * capture settings to one shared state. After that run_frame carries out queued tray choices,
 * draws through update_ui and, in a capture run, hands over to the capture code. update_ui_at
 * holds the state lock for a whole pass, so code that takes the lock itself, such as the tray
 * handler, must run outside it. The tray's thread passes its choices through the mutex-guarded
 * inbox.
 */
#include "ui/app.h"

#include "capture/capture_run.h"
#include "capture/demo_data.h"
#include "capture/demo_seed.h"
#include "core/end_process.h"
#include "core/request_queue.h"
#include "core/timer.h"
#include "core/worker.h"
#include "protocol/session.h"
#include "records/catalogue.h"
#include "records/text.h"
#include "svg/svg_writer.h"
#include "tray/tray_menu.h"
#include "ui/kit/colors.h"
#include "ui/kit/contrast.h"
#include "ui/kit/fonts.h"
#include "ui/pages/theme_editor.h"
#include "ui/timer/celebration.h"
#include "ui/window.h"

namespace quill::ui {

namespace {

void set_widget_state(gui::WidgetVisuals& w, gui::Color32 fill, gui::Stroke outline,
                      const Theme& theme) {
  w.bg_fill = fill;
  w.weak_bg_fill = fill;
  w.bg_stroke = outline;
  w.fg_stroke = gui::Stroke{1.2f, to_color32(theme.text)};
  w.corner_radius = gui::CornerRadius::same(6);
  w.expansion = 0;
}

gui::Stroke style_outline(ThemeStyle style) {
  switch (style) {
    case ThemeStyle::PencilArt:
      return gui::Stroke{1.3f, PENCIL_INK};
    case ThemeStyle::Editorial:
      return gui::Stroke{1.3f, EDITORIAL_INK};
    case ThemeStyle::Standard:
    case ThemeStyle::Sketch:
      break;
  }
  return gui::Stroke{0, gui::Color32::kTransparent};
}

// The confetti starts when the user's rank on the shown board got better on the same day.
void confetti_trigger(TimerApp& app, const AppState& state, Instant now) {
  const auto& board = state.board.leaderboard;
  if (!board || !board->you || !board->you->rank) {
    // Without a rank there is nothing to compare, so the next one seen is stored as a new start
    // and sets nothing off.
    app.last_board_day.reset();
    return;
  }
  // Leaves the stored rank alone while the board is hidden, so a climb made meanwhile still counts
  // when the board is next shown that day.
  if (!state.board.visible) return;
  const std::uint32_t rank = *board->you->rank;
  // A lower number is a better rank: 5 then 3 on one day starts the confetti, while 3 then 5, or a
  // new day, does not.
  if (app.last_board_day && *app.last_board_day == board->day && rank < app.last_board_rank) {
    app.confetti_start = now;
  }
  app.last_board_day = board->day;
  app.last_board_rank = rank;
}

void draw_confetti_layer(TimerApp& app, gui::Context& ctx, const Theme& theme, Instant now) {
  float t = 0;
  // A capture run can fix the moment, so that its picture does not depend on the clock.
  if (app.capture && app.capture->confetti) {
    t = *app.capture->confetti;
  } else if (!app.confetti_start) {
    return;
  } else {
    t = now > *app.confetti_start ? std::chrono::duration<float>(now - *app.confetti_start).count()
                                  : 0.0f;
  }
  gui::Painter painter =
      ctx.layer_painter(gui::LayerId{gui::Order::Foreground, gui::Id::make("confetti").value()});
  // True keeps the frames coming; false clears the start, and later frames return early.
  if (draw_confetti(painter, ctx.screen_rect(), theme, t)) {
    ctx.request_repaint();
  } else {
    app.confetti_start.reset();
  }
}

void save_on_change(TimerApp& app, AppState& state) {
  if (state.config == app.saved_config) return;
  // Runs before the copy is taken, so that any change it makes to the settings is saved as well
  // and does not look like a new one in the next frame.
  apply_settings_change(state);
  app.saved_config = state.config;
  // Capture runs work on demo settings, which must not replace the user's own.
  if (!app.capture) save_config(state.config);
}

}  // namespace

void open_capture_page(TimerApp& app, AppState& state, std::string_view page, const EnvLookup& env,
                       Day today) {
  auto open = [&](Page p) {
    app.page_open = true;
    app.page = p;
  };
  if (page == "timer") {
    open(Page::Timer);
  } else if (page == "options") {
    open(Page::Options);
  } else if (page == "themes") {
    open(Page::Themes);
  } else if (page == "family") {
    open(Page::Themes);
    open_active_theme_family(app, state.config);
  } else if (page == "editor" || page == "colors") {
    open(Page::Themes);
    new_theme_draft(app.theme_draft, state.config);
    if (page == "colors") {
      app.theme_draft->picked_role = 0;
      load_color_into_picker(*app.theme_draft, app.theme_draft->theme.focus);
    }
  } else if (page == "stats") {
    open(Page::Activity);
    if (auto weeks = env_text(env, "VANT_WEEK")) {
      app.weeks_back = parse_unsigned_decimal(*weeks, UINT64_MAX).value_or(0);
    }
  } else if (page == "goals") {
    open(Page::Activity);
    app.scroll_to_goals = true;
  } else if (page == "board" || page == "leaderboard") {
    open(Page::Leaderboard);
  } else if (page == "player") {
    open(Page::Leaderboard);
    state.profile_stack.push_back(demo_player_profile(today));
  } else if (page == "signin") {
    open(Page::Account);
  } else if (page == "sync" || page == "account") {
    open(Page::Account);
    state.config.account.bio = "Writing my thesis, one round at a time.";
  } else if (page == "about") {
    open(Page::About);
  }
}

// Draws the app again in a context of its own, 360 by 480, whatever the size of the real window.
// Four passes run one second apart on the GUI clock, and the shapes of the last one are kept.
// update_ui locks the state in each pass, so the caller must not hold that lock.
std::string render_capture_svg(TimerApp& app) {
  gui::Context offscreen;
  install_fonts(offscreen);
  gui::FrameOutput last;
  for (int pass = 0; pass < 4; ++pass) {
    app.applied_theme.reset();  // so this context gets the theme's visuals too
    gui::RawInput input;
    input.screen_rect = gui::Rect::from_min_size({0, 0}, {360, 480});
    input.time = static_cast<double>(pass);
    input.predicted_dt = 1.0f / 60.0f;
    last = offscreen.run(std::move(input), [&](gui::Context& c) { update_ui(app, c); });
  }
  return svg::shapes_to_svg(last.shapes, 360, 480);
}

void TrayInbox::push(TrayMenuId id) {
  std::lock_guard lock(mutex_);
  ids_.push_back(id);
}

std::deque<TrayMenuId> TrayInbox::take() {
  std::lock_guard lock(mutex_);
  // Empties the queue in one exchange, so the lock is released before the choices are carried out,
  // and ids pushed later wait for the next call.
  return std::exchange(ids_, {});
}

gui::Visuals theme_visuals(const Theme& theme) {
  gui::Visuals v = theme_is_dark(theme) ? gui::Visuals::dark() : gui::Visuals::light();
  v.override_text_color = to_color32(theme.text);
  auto& w = v.widgets;
  w.noninteractive.bg_stroke = gui::Stroke{1.0f, mix_color(theme.surface, theme.muted, 0.5f)};
  w.noninteractive.fg_stroke = gui::Stroke{1.0f, to_color32(theme.text)};
  const gui::Stroke outline = style_outline(theme.style);
  // The mix rises from 0.22 at rest to 0.4 when hovered and 0.55 when active; an open widget looks
  // like one at rest.
  set_widget_state(w.inactive, mix_color(theme.surface, theme.muted, 0.22f), outline, theme);
  set_widget_state(w.hovered, mix_color(theme.surface, theme.muted, 0.4f), outline, theme);
  set_widget_state(w.active, mix_color(theme.surface, theme.muted, 0.55f), outline, theme);
  set_widget_state(w.open, mix_color(theme.surface, theme.muted, 0.22f), outline, theme);
  v.selection.bg_fill = scale_color(theme.accent, 0.45f);
  v.selection.stroke = gui::Stroke{1.0f, to_color32(theme.accent)};
  v.hyperlink_color = to_color32(theme.accent);
  v.extreme_bg_color = to_color32(theme.background);
  v.window_fill = to_color32(theme.surface);
  v.window_stroke = gui::Stroke{1.0f, to_color32(theme.muted)};
  // Lets whatever is painted behind the panels show through.
  v.panel_fill = gui::Color32::kTransparent;
  // Keyboard focus: a ring 2 points clear of the widget, so that it reads against the page even
  // around a filled button, in a colour that stands out from both.
  v.focus_ring.stroke = gui::Stroke{2.0f, focus_ring_color(theme)};
  v.focus_ring.expand = 4.0f;
  return v;
}

void apply_style_constants(gui::Context& ctx) {
  ctx.style_mut([](gui::Style& style) {
    style.spacing.item_spacing = {8, 6};
    style.spacing.button_padding = {12, 6};
    gui::ScrollStyle& s = style.spacing.scroll;
    // Replaces the whole scroll style, so it must come before the single settings below. With
    // those, the bar's room is 4 + 10 + 0 = 14 points.
    s = gui::ScrollStyle::floating_bars();
    s.bar_width = 10;
    s.handle_min_length = 12;
    s.bar_inner_margin = 4;
    s.bar_outer_margin = 0;
    s.floating_width = 2;
    // The bar keeps a room of its own beside the page (the page area reaches that far into the
    // window's right margin), so that it neither takes the clicks of the controls at the page's
    // right edge nor hides them.
    s.floating_allocated_width = s.bar_inner_margin + s.bar_width + s.bar_outer_margin;
    s.foreground_color = true;
    s.dormant_background_opacity = 0;
    s.active_background_opacity = 0.4f;
    s.interact_background_opacity = 0.7f;
    s.dormant_handle_opacity = 0;
    s.active_handle_opacity = 0.6f;
    s.interact_handle_opacity = 1.0f;
    style.interaction.selectable_labels = false;
  });
}

std::unique_ptr<TimerApp> create_app(gui::Context& ctx, bool has_native_window, SharedState shared,
                                     const AppServices& services) {
  install_fonts(ctx);
  auto app = std::make_unique<TimerApp>(shared);
  if (has_native_window) {
    app->window_view = true;
    if (services.tray) {
      std::shared_ptr<TrayInbox> inbox = app->tray_inbox;
      // The callbacks outlive this call, so they hold their own copy of the context and a share of
      // the inbox.
      gui::Context repaint_ctx = ctx;
      TrayActions actions;
      actions.show_window = [repaint_ctx]() mutable {
        repaint_ctx.send_viewport_cmd(gui::ViewportCommand::visible(true));
        repaint_ctx.send_viewport_cmd(gui::ViewportCommand::focus());
      };
      actions.request_repaint = [repaint_ctx]() mutable { repaint_ctx.request_repaint(); };
      // The menu's choices arrive on the tray's thread: queue them for the next frame.
      app->tray =
          create_tray(shared, std::move(actions), [inbox, repaint_ctx](TrayMenuId id) mutable {
            inbox->push(id);
            repaint_ctx.request_repaint();
          });
    }
  }
  if (services.worker) spawn_worker(shared, program_worker_hooks(ctx));
  app->capture = capture_config_from_env();
  // Capture runs show fixed content: they never look for an update.
  if (!app->capture && services.update_checker) services.update_checker(shared, ctx);
  const Day today = local_today();
  {
    auto state = shared.lock();
    // A capture run gets demo data and queues no sync here; a normal run queues one when it has a
    // token for this server.
    if (app->capture) {
      seed_demo_state(*app->capture, *state);
    } else if (!is_blank(state->config.account.token) &&
               !session_on_other_server(state->config.account)) {
      enqueue_request(*state, ApiRequest{request::Sync{}});
    }
    // Taken after the demo data is in, so that the first frame does not see that data as a change
    // of settings.
    app->saved_config = state->config;
    if (app->capture && app->capture->page) {
      open_capture_page(*app, *state, *app->capture->page, process_env(), today);
    }
  }
  return app;
}

void run_frame(TimerApp& app, gui::Context& ctx) {
  // Choices are carried out before update_ui because the handler locks the state itself. Without a
  // tray the ids are dropped.
  for (TrayMenuId id : app.tray_inbox->take()) {
    if (app.tray) on_tray_menu_event(app.tray->handler(), id, monotonic_now());
  }
  update_ui(app, ctx);
  if (!app.capture) return;
  if (capture_wants_svg(*app.capture)) {
    write_capture_and_exit(*app.capture, render_capture_svg(app), end_process);
  } else {
    capture_frame(*app.capture, ctx, end_process);
  }
}

void update_ui(TimerApp& app, gui::Context& ctx) {
  // The clocks are read once per pass, so the whole frame agrees on the time; callers of
  // update_ui_at can give fixed values instead.
  update_ui_at(app, ctx, monotonic_now(), local_today());
}

void update_ui_at(TimerApp& app, gui::Context& ctx, Instant now, Day today) {
  auto lock = app.state.lock();
  AppState& state = *lock;

  // A draft in the editor is shown in place of the active theme. The copy keeps the frame in one
  // look even if drawing changes the draft.
  Theme theme = app.theme_draft ? app.theme_draft->theme : active_theme(state.config);
  // Visuals are rebuilt when the theme differs or the remembered one was reset, as
  // render_capture_svg does for its own context.
  if (!app.applied_theme || !theme_equal(*app.applied_theme, theme)) {
    app.applied_theme = theme;
    ctx.set_visuals(theme_visuals(theme));
    apply_style_constants(ctx);
  }
  if (app.applied_always_on_top != state.config.always_on_top) {
    app.applied_always_on_top = state.config.always_on_top;
    ctx.send_viewport_cmd(gui::ViewportCommand::window_level(
        state.config.always_on_top ? gui::WindowLevel::AlwaysOnTop : gui::WindowLevel::Normal));
  }
  // Set before drawing, from the page open at the start of the frame; confetti_trigger below
  // relies on it. A page change made while drawing counts from the next frame.
  state.board.visible =
      app.page_open && app.page == Page::Leaderboard && state.profile_stack.empty();
  state.activity_visible = app.page_open && app.page == Page::Activity;

  gui::Ui ui = gui::Ui::root(ctx);
  draw_main_window(app, theme, state, ui, now, today);

  confetti_trigger(app, state, now);
  draw_confetti_layer(app, ctx, theme, now);
  // Comes last, so that settings changed while drawing are saved in the same frame.
  save_on_change(app, state);
}

}  // namespace quill::ui
