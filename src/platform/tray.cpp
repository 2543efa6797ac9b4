#include "platform/tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/child_environment.h"
#include "platform/session_bus.h"
#include "platform/threads.h"

namespace quill::platform {

// The empty GTK theme's resource (generated at build time).
std::span<const std::uint8_t> tray_theme_resource();

namespace {

constexpr const char* kTrayThemeName = "QuillbloomTray";

// Makes the empty theme findable by name; GTK looks in its resources before the theme folders.
void register_tray_theme() {
  static const bool registered = [] {
    const auto data = tray_theme_resource();
    GBytes* bytes = g_bytes_new_static(data.data(), data.size());
    GResource* resource = g_resource_new_from_data(bytes, nullptr);
    g_bytes_unref(bytes);
    if (resource == nullptr) return false;
    g_resources_register(resource);  // kept for the rest of the process
    return true;
  }();
  (void)registered;
}

using Clock = std::chrono::steady_clock;

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

std::chrono::milliseconds until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// The NameHasOwner question, asked synchronously on a thread of its own so that a bus that
// accepts the connection but never answers cannot hold the caller beyond the time-out.
bool ask_watcher_present(std::chrono::milliseconds timeout) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<bool> present;
  };
  auto slot = std::make_shared<Slot>();
  const int call_timeout = static_cast<int>(std::max<std::int64_t>(timeout.count(), 1));
  spawn_detached([slot, call_timeout] {
    bool present = false;
    // A connection of its own, closed after the one question: GLib's shared connection is
    // left to be made by the libraries that keep it.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus =
        address == nullptr
            ? nullptr
            : g_dbus_connection_new_for_address_sync(
                  address,
                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr);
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
    std::lock_guard lock(slot->mutex);
    slot->present = present;
    slot->ready.notify_all();
  });
  std::unique_lock lock(slot->mutex);
  slot->ready.wait_for(lock, timeout, [&] { return slot->present.has_value(); });
  return slot->present.value_or(false);
}

// GTK's one main loop, on a thread started at the first tray and kept for the rest of the
// process. A start that fails (no display) leaves it stopped, to be tried again by a later tray.
class GtkLoop {
 public:
  static GtkLoop& instance() {
    static GtkLoop* loop = new GtkLoop();  // never destroyed: its thread outlives main
    return *loop;
  }

  bool ensure_running(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (state_ == State::Stopped) {
      prepare_tray_environment();
      state_ = State::Starting;
      spawn_detached([this] { run(); });
    }
    changed_.wait_until(lock, deadline, [&] { return state_ != State::Starting; });
    return state_ == State::Running;
  }

  // Runs `job` on the GTK thread, in a later turn of its loop.
  static void post(std::function<void()> job) {
    auto* box = new std::function<void()>(std::move(job));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

 private:
  enum class State { Stopped, Starting, Running };

  void run() {
    // GTK would otherwise set the process's locale from the environment, from this thread,
    // under the feet of code that formats numbers elsewhere. Said once: GTK refuses it after a
    // first, failed start.
    if (!tried_) gtk_disable_setlocale();
    tried_ = true;
    register_tray_theme();
    const bool ok = gtk_init_check(nullptr, nullptr);
    {
      std::lock_guard lock(mutex_);
      state_ = ok ? State::Running : State::Stopped;
      changed_.notify_all();
    }
    if (ok) gtk_main();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Stopped;
  bool tried_ = false;  // only the thread that starts GTK touches it, one at a time
};

// The icon as a PNG file in a folder that the indicator names as its icon theme path; hosts
// read it from there.
struct IconFile {
  std::filesystem::path dir;
  std::string name;         // icon name: the file name without ".png"
  bool remove_dir = false;  // a private temporary folder, ours to remove
};

// In the user's runtime folder, where every run writes the same file; without one, in a
// temporary folder of this run. Nothing when it cannot be written.
std::optional<IconFile> write_icon_file(const TraySpec& spec) {
  IconFile out;
  out.name = spec.app_id + "-tray";
  std::error_code ec;
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir != nullptr && *runtime_dir == '/') {
    out.dir = std::filesystem::path(runtime_dir) / spec.app_id;
    if (mkdir(out.dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  } else {
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / (spec.app_id + "-tray-XXXXXX")).string();
    if (ec || mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    out.dir = pattern;
    out.remove_dir = true;
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(spec.icon_width);
  image.height = static_cast<png_uint_32>(spec.icon_height);
  image.format = PNG_FORMAT_RGBA;
  // Written beside the final name and renamed over it: a host (or another copy of the program)
  // never reads a half-written file.
  std::string temp = (out.dir / ("." + out.name + ".png.XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::nullopt;
  FILE* file = fdopen(fd, "wb");
  bool ok = file != nullptr &&
            png_image_write_to_stdio(&image, file, 0, spec.icon_rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (file != nullptr) {
    ok = std::fclose(file) == 0 && ok;
  } else {
    close(fd);
  }
  if (ok) {
    chmod(temp.c_str(), 0644);
    std::filesystem::rename(temp, out.dir / (out.name + ".png"), ec);
    ok = !ec;
  }
  if (!ok) {
    std::filesystem::remove(temp, ec);
    if (out.remove_dir) std::filesystem::remove_all(out.dir, ec);
    return std::nullopt;
  }
  return out;
}

}  // namespace

struct Tray::Shared {
  std::function<void(TrayMenuId)> on_menu_event;
  std::atomic<bool> connected{false};
  IconFile icon;
  std::string app_id;
  std::string tooltip;
  std::vector<TrayMenuEntry> entries;

  // The creator waits for the item to be taken by the host (or for its refusal).
  enum class Outcome { Pending, Ready, Failed };
  std::mutex mutex;
  std::condition_variable settled;
  Outcome outcome = Outcome::Pending;
  bool abandoned = false;  // the creator stopped waiting: the item goes as soon as it can
  bool closed = false;     // torn down
  bool gone = false;       // the GTK thread is done with the item

  // GTK thread only.
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  gulong connection_handler = 0;
  guint attempt_timeout = 0;
  Clock::time_point deadline;
  int attempts = 0;
  std::chrono::milliseconds attempt_wait{250};
};

namespace {

using SharedPtr = std::shared_ptr<Tray::Shared>;

// A reference to the tray's shared part carried by a GTK signal or source.
struct Ref {
  SharedPtr shared;
  TrayMenuId id = 0;
};

void free_ref(gpointer data, GClosure*) {
  delete static_cast<Ref*>(data);
}

// Takes the current indicator and its menu down (GTK thread). An indicator that the host took
// is released. One that never got there may be stuck holding a reference to itself, with its
// watch of the tray host still running (it would pop up a fallback icon when the host goes):
// it is disposed now, and our reference is kept so that it is never disposed twice.
void drop_attempt(Tray::Shared& s, bool taken) {
  if (s.attempt_timeout != 0) {
    g_source_remove(s.attempt_timeout);
    s.attempt_timeout = 0;
  }
  if (s.indicator != nullptr) {
    g_signal_handler_disconnect(s.indicator, s.connection_handler);
    app_indicator_set_status(s.indicator, APP_INDICATOR_STATUS_PASSIVE);
    if (taken) {
      g_object_unref(s.indicator);
    } else {
      g_object_run_dispose(G_OBJECT(s.indicator));
    }
    s.indicator = nullptr;
  }
  if (s.menu != nullptr) {
    gtk_widget_destroy(s.menu);
    g_object_unref(s.menu);
    s.menu = nullptr;
  }
  s.connected = false;
}

void teardown(Tray::Shared& s) {
  bool taken = false;
  {
    std::lock_guard lock(s.mutex);
    s.closed = true;
    taken = s.outcome == Tray::Shared::Outcome::Ready;
  }
  drop_attempt(s, taken);
  if (s.icon.remove_dir) {
    std::error_code ec;
    std::filesystem::remove_all(s.icon.dir, ec);
  }
  std::lock_guard lock(s.mutex);
  s.gone = true;
  s.settled.notify_all();
}

// Settles the creator's wait once; an item nobody waits for any more is taken down.
void settle(Tray::Shared& s, Tray::Shared::Outcome outcome) {
  bool drop = false;
  {
    std::lock_guard lock(s.mutex);
    if (s.outcome != Tray::Shared::Outcome::Pending) return;
    s.outcome = outcome;
    drop = outcome == Tray::Shared::Outcome::Failed || s.abandoned;
    s.settled.notify_all();
  }
  if (drop) teardown(s);
}

void on_item_activate(GtkMenuItem*, gpointer data) {
  const Ref& ref = *static_cast<Ref*>(data);
  {
    std::lock_guard lock(ref.shared->mutex);
    if (ref.shared->closed) return;
  }
  if (ref.shared->on_menu_event) ref.shared->on_menu_event(ref.id);
}

void on_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
  Tray::Shared& s = *static_cast<Ref*>(data)->shared;
  s.connected = connected;
  if (connected) {
    if (s.attempt_timeout != 0) {
      g_source_remove(s.attempt_timeout);
      s.attempt_timeout = 0;
    }
    settle(s, Tray::Shared::Outcome::Ready);
  }
}

gboolean on_attempt_timeout(gpointer data);

// One try at putting the item on the tray (GTK thread). libayatana can lose the race between
// its own two session-bus look-ups when the watcher is already there, and such an item never
// reaches the watcher. A try that is not taken in time is dropped and made again under a
// fresh id (the stuck item keeps its bus path), with twice the wait, until the deadline.
void attempt(const SharedPtr& s) {
  {
    std::unique_lock lock(s->mutex);
    if (s->abandoned) {
      s->outcome = Tray::Shared::Outcome::Failed;
      lock.unlock();
      teardown(*s);
      return;
    }
  }
  ++s->attempts;
  const std::string id =
      s->attempts == 1 ? s->app_id : s->app_id + "-" + std::to_string(s->attempts);

  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  for (const TrayMenuEntry& entry : s->entries) {
    GtkWidget* item = entry.is_separator() ? gtk_separator_menu_item_new()
                                           : gtk_menu_item_new_with_label(entry.text.c_str());
    if (!entry.is_separator()) {
      g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate), new Ref{s, entry.id},
                            free_ref, GConnectFlags(0));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  s->menu = menu;

  AppIndicator* indicator =
      app_indicator_new_with_path(id.c_str(), s->icon.name.c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, s->icon.dir.c_str());
  s->indicator = indicator;
  s->connection_handler = g_signal_connect_data(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                                                G_CALLBACK(on_connection_changed), new Ref{s},
                                                free_ref, GConnectFlags(0));
  // The item's title is what hosts show on hover; no label beside the icon.
  app_indicator_set_title(indicator, s->tooltip.c_str());
  app_indicator_set_icon_full(indicator, s->icon.name.c_str(), s->tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);

  const auto wait =
      std::max(std::min(s->attempt_wait, until(s->deadline)), std::chrono::milliseconds(1));
  s->attempt_wait *= 2;
  s->attempt_timeout =
      g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), on_attempt_timeout,
                         new Ref{s}, [](gpointer data) { delete static_cast<Ref*>(data); });
}

gboolean on_attempt_timeout(gpointer data) {
  const SharedPtr s = static_cast<Ref*>(data)->shared;
  s->attempt_timeout = 0;
  if (until(s->deadline) > std::chrono::milliseconds(0)) {
    drop_attempt(*s, false);
    attempt(s);
  } else {
    settle(*s, Tray::Shared::Outcome::Failed);
  }
  return G_SOURCE_REMOVE;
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

void prepare_tray_environment() {
  set_default_for_this_process("GDK_GL", "disable");
  set_default_for_this_process("NO_AT_BRIDGE", "1");
  set_default_for_this_process("GTK_THEME", kTrayThemeName);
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
  if (!GtkLoop::instance().ensure_running(deadline)) return nullptr;
  std::optional<IconFile> icon = write_icon_file(spec);
  if (!icon) return nullptr;

  auto shared = std::make_shared<Tray::Shared>();
  shared->on_menu_event = std::move(spec.on_menu_event);
  shared->icon = std::move(*icon);
  shared->app_id = std::move(spec.app_id);
  shared->tooltip = std::move(spec.tooltip);
  shared->entries = spec.menu.entries();
  shared->deadline = deadline;
  GtkLoop::post([shared] { attempt(shared); });

  std::unique_lock lock(shared->mutex);
  shared->settled.wait_until(lock, deadline,
                             [&] { return shared->outcome != Tray::Shared::Outcome::Pending; });
  if (shared->outcome == Tray::Shared::Outcome::Ready) {
    lock.unlock();
    return std::unique_ptr<Tray>(new Tray(std::move(shared)));
  }
  shared->abandoned = true;
  return nullptr;
}

Tray::~Tray() {
  GtkLoop::post([shared = shared_] { teardown(*shared); });
  // The GTK thread answers at once unless it is stuck; a stuck one keeps the item alive
  // through its own reference.
  std::unique_lock lock(shared_->mutex);
  shared_->settled.wait_for(lock, std::chrono::seconds(2), [&] { return shared_->gone; });
}

bool Tray::connected() const {
  return shared_->connected;
}

}  // namespace quill::platform
