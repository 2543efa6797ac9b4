#pragma once
// The tray's menu as a com.canonical.dbusmenu object. The tray host reads the items, draws the
// menu itself and reports what was chosen; nothing is drawn here.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/tray.h"

namespace quill::platform {

// A fixed menu: item 0 is the root, the entries follow as items 1..n in their order. Numbering
// them here keeps separators apart from text entries whatever ids the entries carry.
class DbusMenu {
 public:
  DbusMenu(std::vector<TrayMenuEntry> entries, std::function<void(TrayMenuId)> on_click)
      : entries_(std::move(entries)), on_click_(std::move(on_click)) {}

  bool has_item(int item) const {
    return item >= 0 && static_cast<std::size_t>(item) <= entries_.size();
  }
  // The item's properties (a{sv}), only those named unless `names` is empty.
  GVariant* properties(int item, const std::vector<std::string>& names) const;
  // The item and its children down to `depth` levels (-1: all) as (ia{sv}av).
  GVariant* layout(int item, int depth, const std::vector<std::string>& names) const;
  // A host's event on a known item: a click on a text entry reaches `on_click`.
  void event(int item, const char* event_id) const;

 private:
  std::vector<TrayMenuEntry> entries_;
  std::function<void(TrayMenuId)> on_click_;
};

// Exports `menu` at `path` on `connection`; its calls are served in the calling thread's default
// main context. 0, with `error` set, when the path is taken.
guint export_dbus_menu(GDBusConnection* connection, const char* path,
                       std::shared_ptr<const DbusMenu> menu, GError** error);

}  // namespace quill::platform
