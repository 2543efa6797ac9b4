/*
 * Puts together the tray's menu and icon and asks the platform layer to show them. create_tray
 * stores the menu's ids in the handler it returns inside TrayIcon, so that later events can be
 * matched against them.
 */
#include "tray/tray_icon.h"

#include "icon/embedded_icons.h"
#include "icon/png_decode.h"

namespace quill {

platform::TrayMenu build_tray_menu(TrayMenuIds& ids) {
  platform::TrayMenu menu;
  ids.show = menu.add_text("Show Quillbloom");
  menu.add_separator();
  ids.start_pause = menu.add_text("Start / Pause");
  ids.skip_round = menu.add_text("Skip Round");
  menu.add_separator();
  ids.quit = menu.add_text("Quit");
  return menu;
}

std::unique_ptr<TrayIcon> create_tray(SharedState shared, TrayActions actions,
                                      std::function<void(TrayMenuId)> deliver,
                                      std::chrono::milliseconds timeout) {
  TrayHandler handler{{}, std::move(shared), std::move(actions)};
  platform::TraySpec spec;
  // Must come before the handler is moved into TrayIcon below, as it fills in the handler's ids.
  spec.menu = build_tray_menu(handler.ids);
  spec.on_menu_event = std::move(deliver);

  gui::RgbaImage icon = decode_embedded_png(tray_icon_png());
  spec.icon_width = icon.width;
  spec.icon_height = icon.height;
  spec.icon_rgba = std::move(icon.pixels);
  spec.app_id = "quillbloom";
  spec.tooltip = "Quillbloom";
  spec.timeout = timeout;

  std::unique_ptr<platform::Tray> tray = platform::create_tray_icon(std::move(spec));
  // On failure the handler is dropped too, with its shared state handle and actions.
  if (!tray) return nullptr;
  return std::make_unique<TrayIcon>(std::move(tray), std::move(handler));
}

}  // namespace quill
