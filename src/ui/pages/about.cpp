/*
 * Builds the About page anew each frame, from top to bottom: icon, name and version, update
 * banner, description, feedback link, shortcut rows and the button for the data folder. The caller
 * owns what lasts between frames, namely the icon's texture and the application state. A click on
 * the banner's button only sets a flag in that state, whereas the two text links hand an address
 * to the toolkit to open.
 */
#include "ui/pages/about.h"

#include <filesystem>
#include <string_view>
#include <utility>
#include <variant>

#include "core/program_info.h"
#include "gui/widgets/button.h"
#include "icon/app_icon.h"
#include "records/data_dir.h"
#include "ui/kit/colors.h"
#include "ui/kit/update_banner.h"
#include "ui/kit/widgets.h"

namespace quill::ui {
namespace {

using gui::Color32;
using gui::RichText;

constexpr float kIconSize = 72.0f;
constexpr float kShortcutRowHeight = 26.0f;
constexpr float kKeyCapWidth = 84.0f;

struct Shortcut {
  const char* key;
  const char* action;
};
// about_page draws one row per entry in this order, so adding an entry here is enough to show it.
constexpr Shortcut kShortcuts[] = {
    {"Space", "Start or pause the timer"},
    {"Tray menu", "Show, start, skip, quit"},
};

gui::TextureHandle load_icon_texture(gui::Context& ctx) {
  ColorImage icon = app_icon_image();
  // The pixels are moved out, so icon must not be used for them after this line.
  gui::ColorImage image{icon.width, icon.height, std::move(icon.pixels)};
  gui::TextureOptions options = gui::TextureOptions::linear();
  // Drawn at a quarter of its size and less: smooth it on the way down.
  options.mipmap_mode = gui::TextureFilter::Linear;
  return ctx.load_texture("app-icon", image, options);
}

void draw_icon(gui::Ui& ui, std::optional<gui::TextureHandle>& icon) {
  // The handle lives with the caller, so the image is made and loaded on the first draw and reused
  // afterwards; a handle made afresh here would repeat that work every frame.
  if (!icon) icon = load_icon_texture(ui.ctx());
  auto [rect, response] = ui.allocate_exact_size({kIconSize, kIconSize}, gui::Sense::hover());
  // The corners (0, 0) and (1, 1) select the whole texture, and white as the tint leaves its
  // colours unchanged.
  ui.painter().image(icon->id(), rect, gui::Rect::from_min_max({0, 0}, {1, 1}), Color32::kWhite);
}

void draw_update_banner(gui::Ui& ui, AppState& state, const Theme& theme) {
  const std::optional<UpdateBanner> banner = update_banner_text(state.update_state);
  if (!banner) return;
  ui.add_space(4);
  ui.label(RichText(banner->text).size(13.5f));
  // update_banner_text leaves the failure's own message out, so it is read from the state here and
  // added as a second line in the focus colour.
  if (const auto* failed = std::get_if<update::Failed>(&state.update_state)) {
    ui.label(RichText(failed->message).size(12.5f).color(to_color32(theme.focus)));
  }
  // While an update is installing there is text but no button, and the banner ends here.
  if (!banner->button) return;
  const Color32 label_colour =
      theme.style == ThemeStyle::Editorial ? EDITORIAL_INK : to_color32(theme.surface);
  gui::Response r = ui.add(gui::Button(RichText(*banner->button).size(14.0f).color(label_colour))
                               .fill(to_color32(theme.accent))
                               .stroke(gui::Stroke())
                               .min_size({120, 30}));
  if (r.hovered) ui.ctx().set_cursor_icon(gui::CursorIcon::PointingHand);
  // Update and Retry raise the same flag, and nothing is installed during drawing.
  if (r.clicked && !std::holds_alternative<update::NoUpdate>(state.update_state)) {
    state.install_requested = true;
  }
}

void draw_shortcut(gui::Ui& ui, const Shortcut& shortcut, const Theme& theme) {
  auto [row, response] =
      ui.allocate_exact_size({ui.available_width(), kShortcutRowHeight}, gui::Sense::hover());
  gui::Painter painter = ui.painter();
  const float left = row.min.x, top = row.min.y;
  // The key cap is 20 high in a row of 26, with 3 points above and below, so its text and the
  // action's text share one centre line.
  const gui::Rect cap = gui::Rect::from_min_max({left, top + 3}, {left + kKeyCapWidth, top + 23});
  // Only the two ink styles below replace this default stroke.
  gui::Stroke outline;
  if (theme.style == ThemeStyle::PencilArt) outline = gui::Stroke(1.3f, PENCIL_INK);
  if (theme.style == ThemeStyle::Editorial) outline = gui::Stroke(1.3f, EDITORIAL_INK);
  painter.rect(cap, gui::CornerRadius::same(5), mix_color(theme.surface, theme.muted, 0.25f),
               outline);
  painter.text(cap.center(), gui::kCenterCenter, shortcut.key, gui::FontId::proportional(12.0f),
               to_color32(theme.text));
  painter.text({left + kKeyCapWidth + 10, row.center().y}, gui::kLeftCenter, shortcut.action,
               gui::FontId::proportional(13.0f), to_color32(theme.text_dim));
}

}  // namespace

std::string data_folder_url() {
  // data_dir makes the folder, so a first run opens it too. Without a home it is a relative
  // path, which a file address cannot carry.
  std::filesystem::path dir = data_dir();
  // With an error code, absolute reports a failure instead of throwing, and the loop below then
  // falls back to the path as data_dir gave it.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  // The opener decodes the address: every byte that is not a path character of a URI is
  // percent-encoded, so that a % (or a space, #, ?) in the home folder's path stays itself.
  std::string url = "file://";
  // The path is encoded byte by byte, so a character of several bytes becomes several escapes: é,
  // stored in UTF-8 as C3 A9, turns into %C3%A9.
  for (const char c : (ec ? dir : absolute).string()) {
    // Where char is signed, a byte above 127 would be negative and index outside kHex; as an
    // unsigned value its two halves are each 0 to 15.
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // The slash is among the characters kept, so the folders stay separate: /home/a b becomes
    // /home/a%20b.
    if (alnum ||
        (c != '\0' && std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos)) {
      url += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xf];
    }
  }
  return url;
}

std::string feedback_mailto() {
  std::string url = "mailto:";
  url += kFeedbackAddress;
  // The subject is encoded by hand, so new wording must keep its spaces as %20.
  url += "?subject=Quillbloom%20feedback";
  return url;
}

void about_page(gui::Ui& ui, std::optional<gui::TextureHandle>& icon, AppState& state,
                const Theme& theme) {
  ui.vertical_centered([&](gui::Ui& column) {
    draw_icon(column, icon);
    column.add_space(4);
    column.label(RichText("Quillbloom").size(20.0f));
    column.label(RichText("Version " + std::string(kProgramVersion))
                     .size(12.5f)
                     .color(to_color32(theme.text_dim)));
    draw_update_banner(column, state, theme);
    column.add_space(8);
    column.label(RichText("Quillbloom is a small focus timer with themes: it paces your work in "
                          "focus rounds with breaks between them.")
                     .size(13.5f));
    column.add_space(8);
    column.label(RichText("Questions or feedback?").size(13.0f).color(to_color32(theme.text_dim)));
    if (text_button(column, kFeedbackAddress, theme, 13.5f).clicked) {
      column.ctx().open_url({feedback_mailto(), true});
    }
    column.add_space(10);
  });
  // These rows are drawn on the page's own ui between the two centred blocks, so that each takes
  // the full width with its key cap at the left edge.
  for (const Shortcut& shortcut : kShortcuts) draw_shortcut(ui, shortcut, theme);
  ui.add_space(10);
  ui.vertical_centered([&](gui::Ui& column) {
    // The address is built only on a click, so data_dir, which may create the folder, is not
    // called from here on every frame.
    if (text_button(column, "Open Data Folder", theme, 13.5f).clicked) {
      column.ctx().open_url({data_folder_url(), true});
    }
  });
}

}  // namespace quill::ui
