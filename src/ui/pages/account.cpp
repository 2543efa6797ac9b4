/*
 * Draws the Account page afresh each frame as a signed-out form, a browser waiting panel or the
 * signed-in profile, chosen from the stored token, the server it belongs to and the sign-in
 * status. Drafts and one-time flags live in AccountForm between frames, while results are read
 * from AppState. The sections don't send what the user asks for: they fill one shared Pending
 * slot, which the page function queues at its end. The requests that load the providers and
 * refresh the account bypass that slot, and flags in the form keep them from being queued again on
 * every frame.
 */
#include "ui/pages/account.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/request_queue.h"
#include "gui/bidi.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/text_edit.h"
#include "pictures/avatar_size.h"
#include "platform/file_dialog.h"
#include "protocol/base_url.h"
#include "protocol/session.h"
#include "records/text.h"
#include "ui/kit/avatar.h"
#include "ui/kit/colors.h"
#include "ui/kit/keys.h"
#include "ui/kit/widgets.h"

namespace quill::ui {

namespace {

using gui::Color32;
using gui::RichText;

constexpr const char* kBioHint = "Tell other players about yourself.";
// Shared by the single-line fields and the bio box, so that their text starts at the same inset.
constexpr gui::Margin kFieldMargin{8, 8, 6, 6};

// At most one server action leaves the page per frame: each control replaces what an earlier
// one asked for, so the last one drawn wins.
using Pending = std::optional<ApiRequest>;

Color32 dim(const Theme& theme) {
  return to_color32(theme.text_dim);
}

void dim_label(gui::Ui& ui, std::string text, const Theme& theme, float size = 12.5f) {
  ui.label(RichText(std::move(text)).size(size).color(dim(theme)));
}

// Names, bios and addresses that the user or the server wrote.
void dim_written_label(gui::Ui& ui, std::string text, const Theme& theme, float size = 12.5f) {
  ui.label(RichText(std::move(text)).size(size).color(dim(theme)).as_written());
}

// Status and error texts, which the server may have written.
void colored_label(gui::Ui& ui, std::string text, Color32 color, float size) {
  ui.label(RichText(std::move(text)).size(size).color(color).as_written());
}

// Hands the response back as it came, so a call can be wrapped round a widget and `.clicked` still
// be read from the result.
gui::Response with_hand(gui::Ui& ui, gui::Response r) {
  if (r.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
  return r;
}

// The filled accent button of the page's main actions; greyed and inert while its request runs.
gui::Response primary_button(gui::Ui& ui, std::string label, bool busy, const Theme& theme) {
  // The label lies on the accent fill, so it takes the surface colour instead of the text colour;
  // the Editorial style uses its own ink.
  const Color32 ink =
      theme.style == ThemeStyle::Editorial ? EDITORIAL_INK : to_color32(theme.surface);
  return with_hand(ui,
                   ui.add_enabled(!busy, gui::Button(RichText(std::move(label)).size(14).color(ink))
                                             .fill(to_color32(busy ? theme.muted : theme.accent))
                                             .min_size({240, 34})));
}

// `enabled` has the opposite sense to the `busy` of primary_button: while a sign-in runs, the
// callers pass `busy` there and `!busy` here.
gui::Response secondary_button(gui::Ui& ui, std::string label, bool enabled, const Theme& theme) {
  return with_hand(
      ui,
      ui.add_enabled(enabled,
                     gui::Button(RichText(std::move(label)).size(14).color(to_color32(theme.text)))
                         .fill(mix_color(theme.surface, theme.muted, 0.22f))
                         .min_size({240, 34})));
}

// ---- Signed out ----------------------------------------------------------------------------

void wait_panel(gui::Ui& ui, AppState& state, const Theme& theme) {
  ui.vertical_centered([&](gui::Ui& c) {
    c.label(
        RichText("Finish signing in in your browser").size(14.5f).color(to_color32(theme.text)));
    c.add_space(6);
    dim_label(c, "The page is open. Come back here when it says you're signed in.", theme);
    c.add_space(10);
    if (secondary_button(c, "Open the Page Again", true, theme).clicked) {
      // This panel is drawn while the sign-in status is Done, and in that state its text is the
      // address of the page to open, not a message for the user.
      c.ctx().open_url({state.sign_in_status.text, true});
    }
    c.add_space(8);
    dim_label(c, "Waiting\xE2\x80\xA6", theme);
    if (text_button(c, "Cancel", theme, 13.5f).clicked) {
      // The waiting sign-in sees the new generation and stops.
      state.sign_in_status = RequestStatus::idle();
      // Setting the status to idle brings the form back on the next frame, but it doesn't reach
      // the sign-in that is still waiting. Raising the number does that, so the two lines belong
      // together.
      state.session_generation += 1;
    }
  });
}

// Decides in this order: ask for the sign-in methods once, give way to the waiting panel if a
// browser sign-in is open, otherwise draw the browser buttons, the email form and the status below
// them. The status comes last because the controls above can change it in the same frame.
void signed_out_page(gui::Ui& ui, AccountForm& form, AppState& state, const Theme& theme) {
  if (!state.providers && !form.providers_requested) {
    // Set as soon as the request is queued, not when the answer arrives. The page runs every
    // frame, so without the flag each frame before the answer would queue another LoadProviders.
    // While no answer has come, the fallback below keeps all three methods on offer.
    form.providers_requested = true;
    enqueue_request(state, request::LoadProviders{});
  }
  // Until the server says, every method is offered.
  const Providers offered = state.providers.value_or(Providers{true, true, true});

  // Done doesn't mean signed in here: account_page has already found no usable session. The early
  // return leaves the drafts in the form untouched, so they are still there after Cancel.
  if (state.sign_in_status.kind == RequestStatus::Kind::Done) {
    wait_panel(ui, state, theme);
    return;
  }
  const bool busy = state.sign_in_status.is_busy();
  Pending pending;

  ui.vertical_centered([&](gui::Ui& c) {
    const AccountConfig& account = state.config.account;
    // account_page also sends a stored session here when it belongs to a different server. The
    // note tells such a user why the sign-in form appears although a name is stored.
    if (session_on_other_server(account)) {
      dim_written_label(c,
                        gui::isolate_outside_text(account.display_name) + " is signed in on " +
                            strip_url_scheme(account.server.value_or("")) +
                            ", not on the server this copy uses (" +
                            strip_url_scheme(current_base_url_or_built_in()) + ").",
                        theme, 12);
      c.add_space(8);
    }
    dim_label(c, "Sync your history and join the leaderboard.", theme);
    c.add_space(12);
    if (offered.google) {
      if (primary_button(c, "Continue with Google", busy, theme).clicked) {
        pending = request::OAuthSignIn{OAuthProvider::Google};
      }
      c.add_space(6);
    }
    if (offered.facebook) {
      if (secondary_button(c, "Continue with Facebook", !busy, theme).clicked) {
        pending = request::OAuthSignIn{OAuthProvider::Facebook};
      }
      c.add_space(6);
    }
    // The "or" separates two groups, so it is drawn only when the email form follows at least one
    // browser button. With email alone, or without email, there is nothing to separate.
    if (offered.email && (offered.google || offered.facebook)) {
      c.add_space(2);
      dim_label(c, "or", theme);
      c.add_space(2);
    }
  });

  if (offered.email) {
    const Color32 caption = dim(theme);
    // Switching between signing in and signing up opens the form again at its first field.
    const bool take = std::exchange(form.focus_form, false);
    // Enter in any of the fields counts as submitting the whole form. The results are collected
    // with |= because each field must be drawn on every frame, whatever the one before it
    // reported.
    bool keyboard_submit = false;
    keyboard_submit |=
        labeled_text_field(ui, "EMAIL", form.email_input, false, caption, take).submitted;
    keyboard_submit |=
        labeled_text_field(ui, "PASSWORD", form.password_input, true, caption).submitted;
    if (form.creating_account) {
      keyboard_submit |=
          labeled_text_field(ui, "NAME ON THE LEADERBOARD", form.signup_name_input, false, caption)
              .submitted;
    }
    ui.add_space(4);
    ui.vertical_centered([&](gui::Ui& c) {
      const char* label = form.creating_account ? "Create Account" : "Sign In";
      const bool clicked = primary_button(c, label, busy, theme).clicked;
      // The button is disabled while a request runs, but the fields still report Enter. Without
      // the !busy test, pressing Enter twice would send a second sign-in alongside the first.
      if (clicked || (keyboard_submit && !busy)) {
        // Remembered across frames because the answer comes later. A click on the button leaves it
        // false, since the status shows just below the button; Enter sets it true.
        form.reveal_status = !clicked;
        // Sent as typed: the server decides what it accepts.
        if (form.creating_account) {
          pending =
              request::EmailSignUp{form.email_input, form.password_input, form.signup_name_input};
        } else {
          pending = request::EmailLogIn{form.email_input, form.password_input};
        }
        // Cleared after the request has been built from them, so the password doesn't stay in the
        // form while the server answers. The email address is kept, and after a failure it needn't
        // be typed again.
        form.password_input.clear();
        form.signup_name_input.clear();
      }
      c.add_space(2);
      const char* other =
          form.creating_account ? "I already have an account" : "Create an account instead";
      if (text_button(c, other, theme, 13).clicked) {
        // Changing the mode drops what belonged to the old one: the failure message, the password
        // and the leaderboard name. The email address carries over, as both modes use it. The new
        // fields and the focus take effect on the next frame, because this frame's fields are
        // already drawn.
        form.creating_account = !form.creating_account;
        form.focus_form = true;
        state.sign_in_status = RequestStatus::idle();
        form.password_input.clear();
        form.signup_name_input.clear();
      }
    });
  }

  ui.vertical_centered([&](gui::Ui& c) {
    // Read here and not next to `busy` at the top, because the mode switch above may just have set
    // the status to idle. A stale value would show an empty failure line for one frame.
    const bool failed = state.sign_in_status.kind == RequestStatus::Kind::Failed;
    if (busy) dim_label(c, "Contacting the server\xE2\x80\xA6", theme);
    if (failed) {
      c.add_space(4);
      colored_label(c, state.sign_in_status.text, to_color32(theme.focus), 12.5f);
    }
    // Enter gives no sight of where the answer shows: it is brought into view.
    if (form.reveal_status && (busy || failed)) c.scroll_to_cursor(std::nullopt);
    // Cleared after the scroll, so the frame that first shows the failure still brings it into
    // view. From then on the user can scroll freely, as the page no longer pulls back to the
    // message.
    if (failed) form.reveal_status = false;
  });

  // The single exit for sign-in requests. It comes after the last control, so whatever was asked
  // for last in this frame is what gets queued.
  if (pending) enqueue_request(state, std::move(*pending));
}

// ---- Signed in -----------------------------------------------------------------------------

// The avatar, the picture buttons under it and the picture failure.
void picture_section(gui::Ui& ui, AppState& state, const AccountConfig& account, const Theme& theme,
                     Pending& pending) {
  // Both the picture itself and the text button set this flag. The file dialog is then opened in
  // one place, after the widgets of this section have been drawn.
  bool pick = false;
  auto [area, area_response] =
      ui.allocate_exact_size({ui.available_width(), 84}, gui::Sense::hover());
  const gui::Rect disc = gui::Rect::from_center_size(
      area.center(), {pictures::kLargeAvatarSide, pictures::kLargeAvatarSide});
  // Stays empty when the account has no picture or picture_texture has nothing to give yet. The
  // display name is passed to paint_avatar along with it in either case.
  std::optional<gui::TextureId> texture;
  if (account.avatar) {
    if (auto handle = picture_texture(state, account.avatar)) texture = handle->id;
  }
  gui::Painter painter = ui.painter();
  paint_avatar(painter, disc, texture, account.display_name, theme);
  // The disc is only painted, so it needs its own click area laid over it. The fixed name in the
  // id keeps that area the same widget from frame to frame.
  gui::Response avatar = ui.interact(disc, ui.id().with("account-avatar"), gui::Sense::clicks());
  with_hand(ui, avatar).on_hover_text("Choose a picture");
  pick |= avatar.clicked;
  ui.add_space(2);

  const bool has_avatar = account.avatar.has_value();
  const char* change = has_avatar ? "Change Picture" : "Add a Picture";
  // The buttons' own widths, to centre them as one group in the row.
  auto width_of = [&](const char* text) {
    // Measures the text as the button will set it, at size 13, plus 8 points of padding. The size
    // must match the one given to text_button below, or the group drifts off centre. The colour
    // has no effect on the width.
    return ui.painter()
               .layout_no_wrap(text, gui::FontId::proportional(13), Color32::kPlaceholder)
               ->size()
               .x +
           8;
  };
  const float gap = ui.spacing().item_spacing.x;
  // The gap and the second width count only when "Remove" is drawn. With widths of 100 and 60 and
  // a gap of 8 the group is 168 wide; without a picture it is just the width of "Add a Picture".
  const float group = width_of(change) + (has_avatar ? gap + width_of("Remove") : 0.0f);
  auto [row, row_response] =
      ui.allocate_exact_size({std::min(ui.available_width(), 220.0f), 26}, gui::Sense::hover());
  // The buttons are laid out from the left, so the centring is done by moving the left edge. In a
  // row of 220 a group of 168 starts at 110 - 84 = 26. The max keeps a group wider than the row
  // from starting left of it.
  const gui::Rect inner = gui::Rect::from_min_max(
      {std::max(row.min.x, row.center().x - group / 2), row.min.y}, row.max);
  ui.allocate_ui_at_rect(inner, [&](gui::Ui& r) {
    r.with_layout(gui::Layout::left_to_right(gui::Align::Center), [&](gui::Ui& buttons) {
      pick |= text_button(buttons, change, theme, 13).clicked;
      if (has_avatar && text_button(buttons, "Remove", theme, 13).clicked) {
        pending = request::RemoveAvatar{};
      }
    });
  });
  if (pick) {
    // A modal dialog: the frame, and the lock with it, waits until the user answers.
    if (auto file = platform::pick_profile_picture()) pending = request::UploadAvatar{*file};
  }
  if (state.avatar_error) colored_label(ui, *state.avatar_error, to_color32(theme.focus), 12);
  ui.add_space(6);
}

// The provider decides first, so an account made through Google or Facebook shows that even if it
// also has an email address. An empty result means there is nothing to say, and sync_section then
// draws no line.
std::string provider_line(const AccountConfig& account) {
  if (account.provider == "google") return "through Google";
  if (account.provider == "facebook") return "through Facebook";
  if (account.email && !account.email->empty()) return *account.email;
  return {};
}

void sync_section(gui::Ui& ui, AppState& state, const AccountConfig& account, const Theme& theme,
                  Pending& pending) {
  ui.label(RichText("Signed in as " + gui::isolate_outside_text(account.display_name))
               .size(15)
               .color(to_color32(theme.text))
               .as_written());
  if (std::string line = provider_line(account); !line.empty()) dim_written_label(ui, line, theme);
  ui.add_space(10);
  // Taken once, so the label, the grey fill and the disabled state agree within a frame. An idle
  // or busy status has no line of its own below; only Done and Failed show their text.
  const bool busy = state.sync_status.is_busy();
  if (primary_button(ui, busy ? "Syncing\xE2\x80\xA6" : "Sync Now", busy, theme).clicked) {
    pending = request::Sync{};
  }
  ui.add_space(4);
  if (state.sync_status.kind == RequestStatus::Kind::Done) {
    colored_label(ui, state.sync_status.text, to_color32(theme.short_break), 12.5f);
  } else if (state.sync_status.kind == RequestStatus::Kind::Failed) {
    colored_label(ui, state.sync_status.text, to_color32(theme.focus), 12.5f);
  }
  if (account.last_sync) dim_label(ui, "Last synced " + *account.last_sync, theme);
  dim_label(ui, "Syncs on launch and after every focus round.", theme);
}

// A 14.5-point title with a text button at the right of the same row.
bool titled_row(gui::Ui& ui, const char* title, const char* button, const Theme& theme) {
  // Stays false when `button` is null, because then no button is drawn. bio_section relies on
  // this: while the bio is being edited the row can't report a click and restart the draft.
  bool clicked = false;
  ui.horizontal([&](gui::Ui& row) {
    row.label(RichText(title).size(14.5f).color(to_color32(theme.text)));
    if (button) {
      row.with_layout(gui::Layout::right_to_left(gui::Align::Center), [&](gui::Ui& right) {
        clicked = text_button(right, button, theme, 13).clicked;
      });
    }
  });
  return clicked;
}

struct EditButtons {
  bool save = false;
  bool cancel = false;
};

// "Save" and "Cancel" side by side, halving the row.
EditButtons save_cancel_buttons(gui::Ui& ui) {
  EditButtons out;
  // The 8 taken off here is the same 8 set as the row's spacing below, and the two must change
  // together. A row of 308 gives two buttons of 150, and 150 + 8 + 150 fills it exactly.
  const float w = (ui.available_width() - 8) / 2;
  ui.horizontal([&](gui::Ui& row) {
    row.spacing_mut().item_spacing.x = 8;
    out.save = with_hand(row, row.add(gui::Button("Save").min_size({w, 30}))).clicked;
    out.cancel = with_hand(row, row.add(gui::Button("Cancel").min_size({w, 30}))).clicked;
  });
  return out;
}

// `name_edit` is both the draft and the mode: empty shows the stored name, a value shows the
// field. Every way out of editing resets it, and so returns to the plain view.
void leaderboard_name_section(gui::Ui& ui, AccountForm& form, AppState& state,
                              const AccountConfig& account, const Theme& theme, Pending& pending) {
  if (!form.name_edit) {
    if (titled_row(ui, "Leaderboard Name", "Edit", theme)) {
      // The draft starts from the stored name. The rest of this frame still shows the plain label;
      // the field appears on the next one, where it takes the keyboard through focus_form.
      form.name_edit = account.display_name;
      form.focus_form = true;
    }
    dim_written_label(ui, account.display_name, theme);
    return;
  }
  const bool enter = labeled_text_field(ui, "LEADERBOARD NAME", *form.name_edit, false, dim(theme),
                                        std::exchange(form.focus_form, false))
                         .submitted;
  const EditButtons buttons = save_cancel_buttons(ui);
  if (buttons.save || enter) {
    // SaveProfile is queued without a name of its own, so the trimmed name goes into the live
    // settings first. It must also be read before the reset on the next line, which destroys the
    // draft.
    state.config.account.display_name = std::string(trim_white_space(*form.name_edit));
    form.name_edit.reset();
    pending = request::SaveProfile{};
  } else if (buttons.cancel) {
    form.name_edit.reset();
  }
}

void bio_section(gui::Ui& ui, AccountForm& form, AppState& state, const AccountConfig& account,
                 const Theme& theme, Pending& pending) {
  // Null while a draft is open, which hides the button; otherwise the word depends on whether
  // there is a bio to edit.
  const char* button = form.bio_edit ? nullptr : account.bio.empty() ? "Add" : "Edit";
  if (titled_row(ui, "Bio", button, theme)) {
    // Unlike the name, the bio editor opens in the same frame, because the test for a draft comes
    // after this line.
    form.bio_edit = account.bio;
    form.focus_form = true;
  }
  if (form.bio_edit) {
    const gui::Id bio_id = ui.id().with("account-bio");
    // Passing the flag through exchange moves the focus once. If it stayed set, the box would take
    // the keyboard back on every frame and no other field could be used.
    if (std::exchange(form.focus_form, false)) ui.ctx().move_focus(bio_id);
    ui.add(gui::TextEdit::multiline(*form.bio_edit)
               .id(bio_id)
               .desired_rows(3)
               .desired_width(std::numeric_limits<float>::infinity())
               .margin(kFieldMargin)
               .char_limit(kBioMaxChars)
               .hint_text(kBioHint));
    ui.with_layout(gui::Layout::top_down(gui::Align::Max), [&](gui::Ui& right) {
      // Counts decoded characters and not bytes, in keeping with a limit given in characters: "é"
      // is two bytes in UTF-8 but adds one here.
      dim_label(
          right,
          std::to_string(decode_utf8(*form.bio_edit).size()) + "/" + std::to_string(kBioMaxChars),
          theme);
    });
    const EditButtons buttons = save_cancel_buttons(ui);
    if (buttons.save) {
      // The request carries the text itself and the stored bio isn't touched here, so the label
      // goes back to the old bio until the settings change. Enter doesn't save, because this field
      // has several lines.
      pending = request::SaveBio{std::string(trim_white_space(*form.bio_edit))};
      form.bio_edit.reset();
    } else if (buttons.cancel) {
      form.bio_edit.reset();
    }
  } else {
    if (account.bio.empty()) {
      dim_label(ui, kBioHint, theme);
    } else {
      dim_written_label(ui, account.bio, theme);
    }
  }
  if (state.bio_error) colored_label(ui, *state.bio_error, to_color32(theme.focus), 12);
  dim_label(ui, "Signed-in players can read this on your profile.", theme);
}

// Deleting takes two clicks: the first only sets confirm_delete, and the warning with its two
// choices replaces the button on the next frame. Signing out also clears the flag, so a half-made
// deletion isn't waiting at the next sign-in.
void account_actions(gui::Ui& ui, AccountForm& form, const Theme& theme, Pending& pending) {
  if (text_button(ui, "Sign Out", theme, 13.5f).clicked) {
    form.confirm_delete = false;
    pending = request::SignOut{};
  }
  ui.add_space(2);
  if (form.confirm_delete) {
    dim_label(ui, "This erases your account and its history on the server.", theme);
    if (tinted_text_button(ui, "Delete Everything", theme, 13.5f).clicked) {
      form.confirm_delete = false;
      pending = request::DeleteAccount{};
    }
    if (text_button(ui, "Keep My Account", theme, 13).clicked) form.confirm_delete = false;
  } else if (text_button(ui, "Delete Account", theme, 13).clicked) {
    form.confirm_delete = true;
  }
}

void signed_in_page(gui::Ui& ui, AccountForm& form, AppState& state, const Theme& theme) {
  if (!form.account_refreshed) {
    // Set even when the state isn't persistent and nothing is queued, so the question is settled
    // on the first frame for as long as the form keeps the flag.
    form.account_refreshed = true;
    if (state.persist) enqueue_request(state, request::RefreshAccount{});
  }
  if (form.scroll_to_top) {
    // Cleared at once, so the page jumps to its top for one frame and can then be scrolled. The
    // call has to come before the first widget, while the cursor is still at the top.
    form.scroll_to_top = false;
    ui.scroll_to_cursor(gui::Align::Min);
  }
  // The controls below may change the live settings; the page shows them as they were.
  const AccountConfig account = state.config.account;
  // Filled by the sections in drawing order, so a later one overrides an earlier one. The account
  // actions are drawn last, which gives signing out and deleting the final say.
  Pending pending;

  ui.vertical_centered([&](gui::Ui& c) {
    picture_section(c, state, account, theme, pending);
    sync_section(c, state, account, theme, pending);
  });

  ui.add_space(14);
  leaderboard_name_section(ui, form, state, account, theme, pending);
  ui.add_space(12);
  bio_section(ui, form, state, account, theme, pending);
  ui.add_space(10);

  // The switches write straight into the stored settings, so they need the live account and not
  // the copy above; a change made to the copy would be lost at the end of the frame.
  AccountConfig& live = state.config.account;
  if (switch_row(ui, "Show Me on the Leaderboard", live.show_on_leaderboard, theme)) {
    pending = request::SaveProfile{};
  }
  dim_label(ui,
            "Your name and today's focus minutes appear on the board. Switch this off to keep "
            "your minutes to yourself; your history still syncs.",
            theme);
  ui.add_space(10);
  // Asks for a sync only when the switch has just been turned on, so that goals already ticked off
  // go up at once. Turning it off changes the setting and queues nothing here.
  if (switch_row(ui, "Sync Goal Texts", live.sync_goals, theme) && live.sync_goals) {
    pending = request::Sync{};
  }
  dim_label(ui,
            "Also keeps the goals you tick off on the server, so your goal history follows you "
            "to your other computers. Goal texts never appear on the board.",
            theme);
  ui.add_space(14);

  ui.vertical_centered([&](gui::Ui& c) { account_actions(c, form, theme, pending); });

  if (pending) enqueue_request(state, std::move(*pending));
}

}  // namespace

gui::TextEditOutput labeled_text_field(gui::Ui& ui, std::string_view caption, std::string& text,
                                       bool masked, Color32 caption_color, bool take_keyboard) {
  ui.label(RichText(std::string(caption)).size(12.5f).color(caption_color));
  // The id comes from the caption, so two fields with the same caption under one parent would
  // share focus and editing state. It also has to be known before the field is drawn, because the
  // focus is moved to it first.
  const gui::Id id = ui.id().with(caption);
  if (take_keyboard) ui.ctx().move_focus(id);
  gui::TextEditOutput out = gui::TextEdit::singleline(text)
                                .id(id)
                                .password(masked)
                                .margin(kFieldMargin)
                                .desired_width(std::numeric_limits<float>::infinity())
                                .show_with_output(ui);
  ui.add_space(4);
  return out;
}

std::string strip_url_scheme(std::string_view url) {
  // White space goes first, because a blank after the last "/" would hide it from the loop below.
  // "host//" becomes "host", while a path inside stays: "host/api/" gives "host/api".
  std::string_view s = trim_white_space(url);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  // Each scheme is removed as often as it is repeated at the front. The comparison is exact, so a
  // scheme in capital letters stays in the text.
  for (std::string_view scheme : {"https://", "http://"}) {
    while (s.starts_with(scheme)) s.remove_prefix(scheme.size());
  }
  return std::string(s);
}

void account_page(gui::Ui& ui, AccountForm& form, AppState& state, const Theme& theme) {
  const AccountConfig& account = state.config.account;
  // A token alone isn't enough: a session made on another server can't be shown as signed in here,
  // so it gets the sign-in form and its note. Both pages work on the same form and state.
  if (is_blank(account.token) || session_on_other_server(account)) {
    signed_out_page(ui, form, state, theme);
  } else {
    signed_in_page(ui, form, state, theme);
  }
}

}  // namespace quill::ui
