// The tray on a real status-notifier watcher, inside the private session bus of
// scripts/desktop-env, with no display at all. The menu is driven the way a tray host drives it:
// through the item's dbusmenu object.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/timer.h"
#include "platform/tray.h"
#include "support/child_process.h"
#include "tray/tray_icon.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

using test::Child;
using test::on_path;
using test::spawn;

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

  // Whether some name on the bus starts with `prefix`.
  bool has_name_starting(const std::string& prefix) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListNames", nullptr, "(as)");
    bool found = false;
    if (reply != nullptr) {
      GVariantIter* names = nullptr;
      g_variant_get(reply, "(as)", &names);
      const gchar* name = nullptr;
      while (g_variant_iter_next(names, "&s", &name))
        found = found || g_str_has_prefix(name, prefix.c_str());
      g_variant_iter_free(names);
      g_variant_unref(reply);
    }
    return found;
  }

  bool request_name(const char* name) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "RequestName", g_variant_new("(su)", name, 4u), "(u)");
    guint32 answer = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    return answer == 1;
  }

 private:
  GDBusConnection* conn_ = nullptr;
};

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItem = "org.kde.StatusNotifierItem";

struct MenuEntry {
  int id = 0;
  std::string label;  // "-" for a separator
  bool operator==(const MenuEntry&) const = default;
};

// The children of menu item `parent` (0: the root) as GetLayout gives them; nothing when the
// call fails, which fails the test unless `may_fail`.
std::optional<std::vector<MenuEntry>> menu_layout(Bus& bus, const std::string& service,
                                                  const std::string& menu, int parent = 0,
                                                  bool may_fail = false) {
  const char* no_properties[] = {nullptr};
  GVariant* reply =
      bus.call(service, menu, "com.canonical.dbusmenu", "GetLayout",
               g_variant_new("(ii^as)", parent, -1, no_properties), "(u(ia{sv}av))", may_fail);
  if (reply == nullptr) return std::nullopt;
  std::vector<MenuEntry> out;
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

// What a deliver callback on the tray's loop thread handed over, read on the test's thread.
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

// The beginning of the bus names of this process's items: programs that other tests run on the
// same bus may put items of their own on the watcher.
std::string our_item_names() {
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
}

// The (service, path) of this process's items that the watcher lists.
std::vector<std::pair<std::string, std::string>> listed_items(Bus& bus) {
  std::vector<std::pair<std::string, std::string>> out;
  GVariant* entries =
      bus.property(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisteredSNIEntries");
  if (entries == nullptr) return out;
  for (gsize i = 0; i < g_variant_n_children(entries); ++i) {
    const gchar* service = nullptr;
    const gchar* path = nullptr;
    g_variant_get_child(entries, i, "(&s&s)", &service, &path);
    if (g_str_has_prefix(service, our_item_names().c_str())) out.emplace_back(service, path);
  }
  g_variant_unref(entries);
  return out;
}

bool loaded_in_this_process(const char* library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(library) != std::string::npos) return true;
  }
  return false;
}

// Polls a state that changes on the bus's say, not on a timer of ours.
template <class Predicate>
bool soon(Predicate done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

TEST(TrayLive, TrayOnAStatusNotifierHostDeliversMenuEvents) {
  if (std::getenv("QUILL_DESKTOP_ROOT") == nullptr) {
    GTEST_SKIP() << "needs the private desktop of scripts/desktop-env";
  }
  if (!on_path("status-notifier-watcher")) GTEST_SKIP() << "needs status-notifier-watcher";
  Bus bus;
  ASSERT_TRUE(bus.ok());
  ASSERT_FALSE(bus.has_owner(kWatcher)) << "a watcher is on the private bus already";
  // The item lives on the bus alone: no display is needed.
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
  ASSERT_TRUE(soon([&] { return bus.has_owner(kWatcher); }));
  ASSERT_TRUE(platform::status_notifier_watcher_present(1s));

  std::unique_ptr<TrayIcon> tray = make();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->connected());

  // Nothing of GTK or the GL stack came with it (megabytes of resident memory for nothing).
  for (const char* library :
       {"libgtk-3", "libgdk-3", "libGLX", "libEGL", "_dri.so", "libLLVM", "libdbusmenu"}) {
    EXPECT_FALSE(loaded_in_this_process(library)) << library;
  }

  // The watcher lists the item; it carries the title and the icon.
  const auto items = listed_items(bus);
  ASSERT_EQ(items.size(), 1u);
  // Named copies: clang 14 cannot capture a structured binding in the lambda below.
  const std::string service = items[0].first;
  const std::string path = items[0].second;
  EXPECT_EQ(bus.string_property(service, path, kItem, "Title"), "Quillbloom");
  EXPECT_EQ(bus.string_property(service, path, kItem, "Status"), "Active");

  // The pixmap: ARGB in network order (A, R, G, B bytes), alpha straight. Two pixels of the
  // embedded icon: an opaque one and one at the rim, 89/255 opaque.
  GVariant* pixmaps = bus.property(service, path, kItem, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  gsize size = 0;
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  ASSERT_EQ(width, 88);
  ASSERT_EQ(height, 88);
  ASSERT_EQ(size, 88u * 88u * 4u);
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = argb + (y * width + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(30, 44), (std::vector<int>{255, 58, 69, 115}));
  EXPECT_EQ(pixel(20, 1), (std::vector<int>{89, 106, 115, 155}));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  // The menu, as the host sees it.
  const std::string menu = bus.string_property(service, path, kItem, "Menu");
  const std::vector<MenuEntry> layout =
      menu_layout(bus, service, menu).value_or(std::vector<MenuEntry>{});
  std::vector<std::string> labels;
  for (const auto& e : layout) labels.push_back(e.label);
  ASSERT_EQ(labels, (std::vector<std::string>{"Show Quillbloom", "-", "Start / Pause", "Skip Round",
                                              "-", "Quit"}));
  // An entry has no children; an id that is no entry is an error.
  EXPECT_EQ(menu_layout(bus, service, menu, layout[3].id), std::vector<MenuEntry>{});
  EXPECT_EQ(menu_layout(bus, service, menu, 4711, true), std::nullopt);

  // Clicks reach the deliver callback with the entry's id; the handler then acts on the state.
  // A click on an id that is no entry is refused and delivers nothing.
  const TrayHandler& handler = tray->handler();
  auto send_click = [&](int dbusmenu_id) {
    GVariant* reply = bus.call(
        service, menu, "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", dbusmenu_id, "clicked", g_variant_new_int32(0), 0u), nullptr, true);
    if (reply != nullptr) g_variant_unref(reply);
    return reply != nullptr;
  };
  EXPECT_FALSE(send_click(4711));
  ASSERT_TRUE(send_click(layout[2].id));
  const auto start = inbox.take(5s);
  ASSERT_EQ(start, handler.ids.start_pause);
  on_tray_menu_event(handler, *start, monotonic_now());
  EXPECT_TRUE(shared.lock()->running);

  // Clicks in a group: the unknown id comes back as an error, the known one is delivered.
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  for (int id : {4711, layout[3].id}) {
    g_variant_builder_add(&events, "(isvu)", id, "clicked", g_variant_new_int32(0), 0u);
  }
  GVariant* id_errors = bus.call(service, menu, "com.canonical.dbusmenu", "EventGroup",
                                 g_variant_new("(a(isvu))", &events), "(ai)");
  ASSERT_NE(id_errors, nullptr);
  gchar* id_errors_text = g_variant_print(id_errors, FALSE);
  EXPECT_STREQ(id_errors_text, "([4711],)");
  g_free(id_errors_text);
  g_variant_unref(id_errors);
  const auto skip = inbox.take(5s);
  ASSERT_EQ(skip, handler.ids.skip_round);
  on_tray_menu_event(handler, *skip, monotonic_now());
  {
    auto s = shared.lock();
    EXPECT_EQ(s->phase, Phase::ShortBreak);
    EXPECT_TRUE(s->running);
  }

  // An absurd request is refused rather than served.
  GVariantBuilder many_ids;
  g_variant_builder_init(&many_ids, G_VARIANT_TYPE("ai"));
  for (int i = 0; i < 100000; ++i) g_variant_builder_add(&many_ids, "i", 1);
  const char* no_properties[] = {nullptr};
  EXPECT_EQ(bus.call(service, menu, "com.canonical.dbusmenu", "GetGroupProperties",
                     g_variant_new("(ai^as)", &many_ids, no_properties), "(a(ia{sv}))", true),
            nullptr);

  // The tray host quits: the tray knows it is no longer shown (the window must not hide to it).
  watcher.stop();
  EXPECT_TRUE(soon([&] { return !tray->connected(); }));
  // A host that comes back is given the item again.
  Child second_watcher = spawn({"status-notifier-watcher"});
  ASSERT_TRUE(second_watcher.running());
  EXPECT_TRUE(soon([&] { return tray->connected(); }));
  EXPECT_EQ(listed_items(bus), items);

  // Taking the tray down takes it off the bus: its name is free, a click finds nothing and
  // nothing more is delivered.
  tray.reset();
  EXPECT_FALSE(bus.has_owner(service.c_str()));
  EXPECT_FALSE(send_click(layout[5].id));
  EXPECT_EQ(inbox.take(0ms), std::nullopt);
}

// A watcher's name held by a peer that never takes the item (the test's own connection, with no
// watcher object): no tray, no longer than the time-out, and nothing of the item stays on the bus.
TEST(TrayLive, AHostThatNeverTakesTheItemLeavesNothingOnTheBus) {
  if (std::getenv("QUILL_DESKTOP_ROOT") == nullptr) {
    GTEST_SKIP() << "needs the private desktop of scripts/desktop-env";
  }
  Bus bus;
  ASSERT_TRUE(bus.ok());
  ASSERT_TRUE(bus.request_name(kWatcher)) << "a watcher is on the private bus already";

  SharedState shared(new_app_state(Config{}, History{}, std::nullopt));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(create_tray(
                shared, {}, [](TrayMenuId) { ADD_FAILURE() << "a menu event"; }, 500ms),
            nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
  EXPECT_TRUE(soon([&] { return !bus.has_name_starting(our_item_names()); }));
}

}  // namespace
}  // namespace quill
