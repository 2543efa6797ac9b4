#include "platform/tray.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/dbus_menu.h"
#include "platform/glib_loop.h"
#include "platform/session_bus.h"
#include "platform/status_notifier_item.h"
#include "platform/threads.h"

namespace quill::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// Giving the name back when the tray goes; ~Tray waits a little longer than this.
constexpr int kReleaseTimeoutMs = 1500;

constexpr GDBusConnectionFlags kBusFlags = GDBusConnectionFlags(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

std::chrono::milliseconds until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// A GDBus call time-out: at least 1 ms (0 would mean GDBus's own default of 25 s).
int call_timeout_ms(std::chrono::milliseconds timeout) {
  return static_cast<int>(std::clamp<std::int64_t>(timeout.count(), 1, INT_MAX));
}

// The NameHasOwner question, asked synchronously on a thread of its own so that a bus that
// accepts the connection but never answers cannot hold the caller beyond the time-out.
bool ask_watcher_present(std::chrono::milliseconds timeout) {
  const int call_timeout = call_timeout_ms(timeout);
  return run_bounded<bool>(
             timeout,
             [call_timeout] {
               bool present = false;
               // A connection of its own, closed after the one question.
               gchar* address =
                   g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
               GDBusConnection* bus = address == nullptr
                                          ? nullptr
                                          : g_dbus_connection_new_for_address_sync(
                                                address, kBusFlags, nullptr, nullptr, nullptr);
               g_free(address);
               if (bus != nullptr) {
                 GVariant* reply = g_dbus_connection_call_sync(
                     bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "NameHasOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                     G_DBUS_CALL_FLAGS_NONE, call_timeout, nullptr, nullptr);
                 if (reply != nullptr) {
                   gboolean owned = FALSE;
                   g_variant_get(reply, "(b)", &owned);
                   present = owned;
                   g_variant_unref(reply);
                 }
                 g_dbus_connection_close_sync(bus, nullptr, nullptr);
                 g_object_unref(bus);
               }
               return present;
             })
      .value_or(false);
}

}  // namespace

struct Tray::Shared {
  std::function<void(TrayMenuId)> on_menu_event;
  std::atomic<bool> connected{false};
  std::shared_ptr<const StatusNotifierLook> look;
  std::vector<TrayMenuEntry> entries;
  std::string bus_name;
  Clock::time_point deadline;            // of the first registration
  std::chrono::milliseconds call_limit;  // for each registration with a host that came back

  // The creator waits for the host to take the item (or for its refusal); ~Tray for teardown.
  enum class Outcome { Pending, Ready, Failed };
  std::mutex mutex;
  std::condition_variable settled;
  Outcome outcome = Outcome::Pending;
  bool closed = false;  // no more menu events
  bool gone = false;    // off the bus

  // The loop thread only.
  bool torn_down = false;
  GCancellable* cancellable = g_cancellable_new();  // everything until teardown
  GCancellable* registering = nullptr;              // the registration in flight
  std::string watcher_owner;                        // the watcher's unique name, while it runs
  GSource* retry = nullptr;                         // the next try at registering
  int refusals = 0;                                 // since the watcher appeared
  GDBusConnection* connection = nullptr;
  gulong closed_handler = 0;
  guint item_object = 0;
  guint menu_object = 0;
  guint watch = 0;
  bool name_requested = false;

  Shared() = default;
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared() {
    g_object_unref(cancellable);
    if (registering != nullptr) g_object_unref(registering);
    if (retry != nullptr) g_source_unref(retry);
  }
};

namespace {

using SharedPtr = std::shared_ptr<Tray::Shared>;

// A reference to the tray's shared part carried through a GIO callback's user data.
gpointer hold(const SharedPtr& s) {
  return new SharedPtr(s);
}
void drop_held(gpointer data) {
  delete static_cast<SharedPtr*>(data);
}
void drop_held_closure(gpointer data, GClosure*) {
  drop_held(data);
}
SharedPtr take_held(gpointer data) {
  SharedPtr* held = static_cast<SharedPtr*>(data);
  SharedPtr s = std::move(*held);
  delete held;
  return s;
}

void mark_gone(Tray::Shared& s) {
  std::lock_guard lock(s.mutex);
  s.gone = true;
  s.settled.notify_all();
}

void close_connection(GDBusConnection* connection) {
  g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
  g_object_unref(connection);
}

// Cancels the registration in flight and the next try (loop thread).
void stop_registering(Tray::Shared& s) {
  if (s.registering != nullptr) g_cancellable_cancel(s.registering);
  if (s.retry != nullptr) {
    g_source_destroy(s.retry);
    g_source_unref(s.retry);
    s.retry = nullptr;
  }
}

// Takes the item off the bus (loop thread). Once the bus has taken the name back (or after a
// bounded wait) the connection closes, which would drop the name anyway.
void teardown(const SharedPtr& s) {
  if (s->torn_down) return;
  s->torn_down = true;
  {
    std::lock_guard lock(s->mutex);
    s->closed = true;
  }
  s->connected = false;
  g_cancellable_cancel(s->cancellable);
  stop_registering(*s);
  if (s->watch != 0) g_bus_unwatch_name(s->watch);
  s->watch = 0;
  GDBusConnection* connection = std::exchange(s->connection, nullptr);
  if (connection == nullptr) return mark_gone(*s);

  g_signal_handler_disconnect(connection, s->closed_handler);
  if (s->item_object != 0) g_dbus_connection_unregister_object(connection, s->item_object);
  if (s->menu_object != 0) g_dbus_connection_unregister_object(connection, s->menu_object);
  if (!s->name_requested) {
    close_connection(connection);
    return mark_gone(*s);
  }
  g_dbus_connection_call(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ReleaseName", g_variant_new("(s)", s->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
      kReleaseTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const SharedPtr s = take_held(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
        close_connection(G_DBUS_CONNECTION(source));
        mark_gone(*s);
      },
      hold(s));
}

// Settles the creator's wait once.
void settle(Tray::Shared& s, Tray::Shared::Outcome outcome) {
  std::lock_guard lock(s.mutex);
  if (s.outcome != Tray::Shared::Outcome::Pending) return;
  s.outcome = outcome;
  s.settled.notify_all();
}

// The item cannot be put on the tray: the creator hears at once, and nothing stays on the bus.
void fail(const SharedPtr& s) {
  settle(*s, Tray::Shared::Outcome::Failed);
  teardown(s);
}

bool pending(Tray::Shared& s) {
  std::lock_guard lock(s.mutex);
  return s.outcome == Tray::Shared::Outcome::Pending;
}

bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Asks the watcher (by its current owner) to list the item. A watcher may own its name a moment
// before its object is there, so a refusal is tried again a few times, after growing pauses;
// refused to the end, the first registration fails the tray, a later one leaves it hidden until
// the host comes back.
constexpr int kRegistrationTries = 7;  // the pauses add up to about 3 s

void register_item(const SharedPtr& s);

void schedule_retry(const SharedPtr& s) {
  const guint pause_ms = 50u << (s->refusals - 1);
  s->retry = g_timeout_source_new(pause_ms);
  g_source_set_callback(
      s->retry,
      [](gpointer data) -> gboolean {
        const SharedPtr& s = *static_cast<SharedPtr*>(data);
        g_source_unref(std::exchange(s->retry, nullptr));
        register_item(s);
        return G_SOURCE_REMOVE;
      },
      hold(s), drop_held);
  g_source_attach(s->retry, g_main_context_get_thread_default());
}

void register_item(const SharedPtr& s) {
  if (s->registering != nullptr) {
    g_cancellable_cancel(s->registering);
    g_object_unref(s->registering);
  }
  s->registering = g_cancellable_new();
  const auto limit = pending(*s) ? until(s->deadline) : s->call_limit;
  g_dbus_connection_call(
      s->connection, s->watcher_owner.c_str(), kWatcherPath, kWatcherName,
      "RegisterStatusNotifierItem", g_variant_new("(s)", s->bus_name.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, call_timeout_ms(limit), s->registering,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const SharedPtr s = take_held(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) g_variant_unref(reply);
        const bool refused = error != nullptr && !cancelled(error);
        if (error != nullptr) g_error_free(error);
        if (s->torn_down) return;
        if (reply != nullptr) {
          s->connected = true;
          settle(*s, Tray::Shared::Outcome::Ready);
        } else if (refused && ++s->refusals < kRegistrationTries) {
          schedule_retry(s);
        } else if (refused && pending(*s)) {
          fail(s);
        }
      },
      hold(s));
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
  const SharedPtr& s = *static_cast<SharedPtr*>(data);
  if (s->torn_down) return;
  stop_registering(*s);
  s->watcher_owner = owner;
  s->refusals = 0;
  register_item(s);
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  const SharedPtr& s = *static_cast<SharedPtr*>(data);
  s->connected = false;
  stop_registering(*s);
}

void on_connection_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
  const SharedPtr& s = *static_cast<SharedPtr*>(data);
  s->connected = false;
  if (pending(*s)) fail(s);
}

void on_name_requested(GObject* source, GAsyncResult* result, gpointer data) {
  const SharedPtr s = take_held(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  guint32 answer = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
  }
  if (s->torn_down) return;
  // 1: the primary owner now; anything else (someone else has it): no tray.
  if (answer != 1) return fail(s);
  s->watch =
      g_bus_watch_name_on_connection(s->connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_watcher_appeared, on_watcher_vanished, hold(s), drop_held);
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
  const SharedPtr s = take_held(data);
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, nullptr);
  if (s->torn_down) {
    if (connection != nullptr) close_connection(connection);
    return;
  }
  if (connection == nullptr) return fail(s);
  s->connection = connection;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  s->closed_handler = g_signal_connect_data(connection, "closed", G_CALLBACK(on_connection_closed),
                                            hold(s), drop_held_closure, GConnectFlags(0));

  // Menu clicks reach the callback only while the tray is open; the menu holds the tray's
  // shared part weakly, the tray owns the menu's export.
  std::weak_ptr<Tray::Shared> weak = s;
  auto menu = std::make_shared<const DbusMenu>(s->entries, [weak](TrayMenuId id) {
    const SharedPtr s = weak.lock();
    if (!s) return;
    {
      std::lock_guard lock(s->mutex);
      if (s->closed) return;
    }
    if (s->on_menu_event) s->on_menu_event(id);
  });
  s->menu_object = export_dbus_menu(connection, kMenuPath, std::move(menu), nullptr);
  s->item_object = export_status_notifier_item(connection, kItemPath, s->look, nullptr);
  if (s->menu_object == 0 || s->item_object == 0) return fail(s);

  s->name_requested = true;
  // Flags 4: fail at once rather than wait in the queue for a name someone else holds.
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "RequestName",
                         g_variant_new("(su)", s->bus_name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, call_timeout_ms(until(s->deadline)),
                         s->cancellable, on_name_requested, hold(s));
}

void start(const SharedPtr& s) {
  if (s->torn_down) return;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return fail(s);
  g_dbus_connection_new_for_address(address, kBusFlags, nullptr, s->cancellable, on_connected,
                                    hold(s));
  g_free(address);
}

}  // namespace

TrayMenuId TrayMenu::add_text(std::string text) {
  static std::atomic<TrayMenuId> next{1};
  const TrayMenuId id = next.fetch_add(1);
  entries_.push_back({id, std::move(text)});
  return id;
}

void TrayMenu::add_separator() {
  entries_.push_back({0, {}});
}

bool status_notifier_watcher_present(std::chrono::milliseconds timeout) {
  return has_session_bus() && ask_watcher_present(timeout);
}

std::unique_ptr<Tray> create_tray_icon(TraySpec spec) {
  const Clock::time_point deadline = Clock::now() + spec.timeout;
  if (spec.icon_width <= 0 || spec.icon_height <= 0 ||
      spec.icon_rgba.size() != static_cast<std::size_t>(spec.icon_width) *
                                   static_cast<std::size_t>(spec.icon_height) * 4) {
    return nullptr;
  }
  if (!status_notifier_watcher_present(until(deadline))) return nullptr;

  static std::atomic<unsigned> trays_made{0};
  auto shared = std::make_shared<Tray::Shared>();
  shared->on_menu_event = std::move(spec.on_menu_event);
  shared->entries = spec.menu.entries();
  shared->bus_name =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++trays_made);
  shared->deadline = deadline;
  shared->call_limit = std::max(spec.timeout, std::chrono::milliseconds(1));
  auto look = std::make_shared<StatusNotifierLook>();
  look->id = std::move(spec.app_id);
  look->title = std::move(spec.tooltip);
  look->icon_width = spec.icon_width;
  look->icon_height = spec.icon_height;
  look->icon_argb = rgba_to_argb_bytes(spec.icon_rgba);
  look->menu_path = kMenuPath;
  shared->look = std::move(look);
  post_to_glib_loop([shared] { start(shared); });

  std::unique_lock lock(shared->mutex);
  shared->settled.wait_until(lock, deadline,
                             [&] { return shared->outcome != Tray::Shared::Outcome::Pending; });
  if (shared->outcome == Tray::Shared::Outcome::Ready) {
    lock.unlock();
    return std::unique_ptr<Tray>(new Tray(std::move(shared)));
  }
  // Too late or refused: whatever got onto the bus comes off (waited for while time is left).
  shared->outcome = Tray::Shared::Outcome::Failed;
  lock.unlock();
  post_to_glib_loop([shared] { teardown(shared); });
  lock.lock();
  shared->settled.wait_until(lock, deadline, [&] { return shared->gone; });
  return nullptr;
}

Tray::~Tray() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
  }
  post_to_glib_loop([shared = shared_] { teardown(shared); });
  // The loop thread answers at once unless it is stuck; a stuck one keeps the item alive
  // through its own reference.
  std::unique_lock lock(shared_->mutex);
  shared_->settled.wait_for(lock, std::chrono::milliseconds(kReleaseTimeoutMs + 500),
                            [&] { return shared_->gone; });
}

bool Tray::connected() const {
  return shared_->connected;
}

}  // namespace quill::platform
