#pragma once
// The tray icon as an org.kde.StatusNotifierItem object: its icon, title and the path of its
// menu, which the tray host shows itself (the item is a menu, nothing else).
#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform {

struct StatusNotifierLook {
  std::string id;
  std::string title;
  int icon_width = 0;
  int icon_height = 0;
  std::vector<std::uint8_t> icon_argb;  // network byte order: A, R, G, B per pixel
  std::string menu_path;
};

// Straight RGBA (R, G, B, A per pixel) to the item's pixmap bytes (A, R, G, B per pixel); the
// alpha stays straight.
std::vector<std::uint8_t> rgba_to_argb_bytes(const std::vector<std::uint8_t>& rgba);

// Exports the item at `path` on `connection`; its calls are served in the calling thread's
// default main context. 0, with `error` set, when the path is taken.
guint export_status_notifier_item(GDBusConnection* connection, const char* path,
                                  std::shared_ptr<const StatusNotifierLook> look, GError** error);

}  // namespace quill::platform
