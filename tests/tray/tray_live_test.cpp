// The tray on a real status-notifier watcher and a real X display (Xvfb), inside the private
// session bus of scripts/desktop-env. The menu is driven the way a tray host drives it: through
// the item's dbusmenu object.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/timer.h"
#include "icon/embedded_icons.h"
#include "icon/png_decode.h"
#include "platform/tray.h"
#include "support/child_process.h"
#include "tray/tray_icon.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

using test::Child;
using test::on_path;
using test::spawn;
using test::start_xvfb;

// A connection of the test's own to the session bus, apart from the one the tray uses.
class Bus {
 public:
  Bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr) return;
    conn_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
  ~Bus() {
    if (conn_ != nullptr) g_object_unref(conn_);
  }
  bool ok() const { return conn_ != nullptr; }

  // The reply, or null; the caller unrefs it.
  // A failed call fails the test unless `may_fail`.
  GVariant* call(const std::string& dest, const std::string& path, const char* interface,
                 const char* method, GVariant* args, const char* reply_type,
                 bool may_fail = false) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(conn_, dest.c_str(), path.c_str(), interface, method, args,
                                    reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (error != nullptr) {
      if (!may_fail) ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }

  // A property's value, or null; the caller unrefs it.
  GVariant* property(const std::string& dest, const std::string& path, const char* interface,
                     const char* name, bool may_fail = false) {
    GVariant* reply = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface, name), "(v)", may_fail);
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  std::string string_property(const std::string& dest, const std::string& path,
                              const char* interface, const char* name, bool may_fail = false) {
    GVariant* value = property(dest, path, interface, name, may_fail);
    if (value == nullptr) return {};
    std::string out = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                              g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                          ? g_variant_get_string(value, nullptr)
                          : "";
    g_variant_unref(value);
    return out;
  }

  // Whether `service` has an object at `path` (it introspects as more than an empty node).
  bool exports(const std::string& service, const std::string& path) {
    GVariant* reply = g_dbus_connection_call_sync(
        conn_, service.c_str(), path.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect",
        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    const gchar* xml = nullptr;
    g_variant_get(reply, "(&s)", &xml);
    const bool found = std::string(xml).find("com.canonical.dbusmenu") != std::string::npos;
    g_variant_unref(reply);
    return found;
  }

  bool has_owner(const char* name) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", name), "(b)");
    gboolean owned = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    return owned;
  }

 private:
  GDBusConnection* conn_ = nullptr;
};

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItem = "org.kde.StatusNotifierItem";

struct MenuEntry {
  int id = 0;
  std::string label;  // "-" for a separator
};

std::vector<MenuEntry> menu_layout(Bus& bus, const std::string& service, const std::string& menu) {
  const char* no_properties[] = {nullptr};
  GVariant* reply = bus.call(service, menu, "com.canonical.dbusmenu", "GetLayout",
                             g_variant_new("(ii^as)", 0, -1, no_properties), "(u(ia{sv}av))");
  std::vector<MenuEntry> out;
  if (reply == nullptr) return out;
  GVariant* root = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &entry.id, &props, nullptr);
    const gchar* text = nullptr;
    if (g_variant_lookup(props, "type", "&s", &text) && g_strcmp0(text, "separator") == 0) {
      entry.label = "-";
    } else if (g_variant_lookup(props, "label", "&s", &text)) {
      entry.label = text;
    }
    out.push_back(entry);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  return out;
}

// What a deliver callback on the GTK thread handed over, read on the test's thread.
class Inbox {
 public:
  void put(TrayMenuId id) {
    std::lock_guard lock(mutex_);
    ids_.push_back(id);
    arrived_.notify_all();
  }
  std::optional<TrayMenuId> take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [&] { return !ids_.empty(); })) return std::nullopt;
    TrayMenuId id = ids_.front();
    ids_.pop_front();
    return id;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<TrayMenuId> ids_;
};

TEST(TrayLive, TrayOnAStatusNotifierHostDeliversMenuEvents) {
  if (std::getenv("QUILL_DESKTOP_ROOT") == nullptr) {
    GTEST_SKIP() << "needs the private desktop of scripts/desktop-env";
  }
  if (!on_path("status-notifier-watcher") || !on_path("Xvfb")) {
    GTEST_SKIP() << "needs status-notifier-watcher and Xvfb";
  }
  Bus bus;
  ASSERT_TRUE(bus.ok());
  ASSERT_FALSE(bus.has_owner(kWatcher)) << "a watcher is on the private bus already";
  unsetenv("DISPLAY");

  SharedState shared(new_app_state(Config{}, History{}, std::nullopt));
  Inbox inbox;
  auto make = [&] {
    return create_tray(
        shared, {}, [&inbox](TrayMenuId id) { inbox.put(id); }, 15s);
  };

  // No watcher: no tray, and an answer well inside the time-out.
  auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::status_notifier_watcher_present(1s));
  EXPECT_EQ(make(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);

  Child watcher = spawn({"status-notifier-watcher"});
  ASSERT_TRUE(watcher.running());
  for (int i = 0; i < 100 && !bus.has_owner(kWatcher); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(platform::status_notifier_watcher_present(1s));

  // A watcher but no display: GTK cannot start, so no tray.
  EXPECT_EQ(make(), nullptr);

  std::string display;
  Child xvfb = start_xvfb(display);
  ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
  setenv("DISPLAY", display.c_str(), 1);
  // GTK keeps its display connection to the end of the process and ends the process when the
  // server goes away first: the server stays until then.
  xvfb.release();

  std::unique_ptr<TrayIcon> tray = make();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->connected());

  // GTK finds the empty theme it was given.
  EXPECT_STREQ(std::getenv("GTK_THEME"), "QuillbloomTray");
  EXPECT_TRUE(g_resources_get_info("/org/gtk/libgtk/theme/QuillbloomTray/gtk.css",
                                   G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr));
  // GTK started without the GL stack (tens of megabytes of Mesa and LLVM).
  {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      for (const char* gl : {"libGLX", "libEGL", "_dri.so", "libLLVM"}) {
        EXPECT_EQ(line.find(gl), std::string::npos) << line;
      }
    }
  }

  // The watcher lists the item (the one that is active: a try that the tray dropped may stay
  // listed); it carries the title and the icon.
  GVariant* entries =
      bus.property(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisteredSNIEntries");
  ASSERT_NE(entries, nullptr);
  std::string service, path;
  for (gsize i = 0; i < g_variant_n_children(entries); ++i) {
    const gchar* service_text = nullptr;
    const gchar* path_text = nullptr;
    g_variant_get_child(entries, i, "(&s&s)", &service_text, &path_text);
    if (bus.string_property(service_text, path_text, kItem, "Status", true) == "Active") {
      EXPECT_TRUE(service.empty()) << "two active items";
      service = service_text;
      path = path_text;
    }
  }
  g_variant_unref(entries);
  ASSERT_FALSE(service.empty());

  EXPECT_EQ(bus.string_property(service, path, kItem, "Title"), "Quillbloom");
  const std::string icon_dir = bus.string_property(service, path, kItem, "IconThemePath");
  const std::string icon_name = bus.string_property(service, path, kItem, "IconName");
  std::ifstream icon_file(std::filesystem::path(icon_dir) / (icon_name + ".png"), std::ios::binary);
  ASSERT_TRUE(icon_file) << icon_dir << "/" << icon_name;
  const std::vector<std::uint8_t> icon_bytes{std::istreambuf_iterator<char>(icon_file), {}};
  const auto shown = decode_png(icon_bytes);
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown->pixels, decode_embedded_png(tray_icon_png()).pixels);

  // The menu, as the host sees it.
  // The menu goes on the bus a moment after the item itself.
  const std::string menu = bus.string_property(service, path, kItem, "Menu");
  for (int i = 0; i < 100 && !bus.exports(service, menu); ++i) std::this_thread::sleep_for(50ms);
  const std::vector<MenuEntry> layout = menu_layout(bus, service, menu);
  std::vector<std::string> labels;
  for (const auto& e : layout) labels.push_back(e.label);
  ASSERT_EQ(labels, (std::vector<std::string>{"Show Quillbloom", "-", "Start / Pause", "Skip Round",
                                              "-", "Quit"}));

  // Clicks reach the deliver callback with the entry's id; the handler then acts on the state.
  const TrayHandler& handler = tray->handler();
  auto click = [&](int dbusmenu_id) {
    GVariant* reply = bus.call(
        service, menu, "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", dbusmenu_id, "clicked", g_variant_new_int32(0), 0u), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    return inbox.take(5s);
  };
  const auto start = click(layout[2].id);
  ASSERT_EQ(start, handler.ids.start_pause);
  on_tray_menu_event(handler, *start, monotonic_now());
  EXPECT_TRUE(shared.lock()->running);

  const auto skip = click(layout[3].id);
  ASSERT_EQ(skip, handler.ids.skip_round);
  on_tray_menu_event(handler, *skip, monotonic_now());
  {
    auto s = shared.lock();
    EXPECT_EQ(s->phase, Phase::ShortBreak);
    EXPECT_TRUE(s->running);
  }

  // The tray host quits: the tray knows it is no longer shown (the window must not hide to it).
  watcher.stop();
  for (int i = 0; i < 100 && tray->connected(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(tray->connected());

  // Taking the tray down leaves GTK's thread quiet: nothing more is delivered.
  tray.reset();
  EXPECT_EQ(inbox.take(0ms), std::nullopt);
}

}  // namespace
}  // namespace quill
