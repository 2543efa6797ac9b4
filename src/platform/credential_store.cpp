#include "platform/credential_store.h"

// The D-Bus-path calls give us the search, read, create and delete steps one by one, so that
// nothing here ever asks the service to unlock (which would open a password prompt).
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace quill::platform {
namespace {

constexpr const char* kSchemaName = "org.quillbloom.Session";
constexpr const char* kLabel = "Quillbloom session token";
constexpr const char* kServiceAttribute = "service";
constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
constexpr const char* kSecretsPath = "/org/freedesktop/secrets";
constexpr const char* kSecretsInterface = "org.freedesktop.Secret.Service";
// The default collection through its alias, so that no collection is ever created for us
// (creating one asks the user for a new keyring password).
constexpr const char* kDefaultCollectionPath = "/org/freedesktop/secrets/aliases/default";

const SecretSchema* schema() {
  static const SecretSchema value = [] {
    SecretSchema s{};
    s.name = kSchemaName;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &value;
}

// Owns one GError out-parameter.
class Error {
 public:
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() { g_clear_error(&error_); }
  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
using Strv = std::unique_ptr<gchar*, StrvFree>;

struct AttributesFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, AttributesFree>;

Attributes attributes_for(const std::string& service) {
  return Attributes(secret_attributes_build(schema(), kServiceAttribute, service.c_str(), nullptr));
}

// The session bus address, or nothing when there is no bus to talk to. Without an address GLib
// would fall back to autolaunching a dbus-daemon of its own, which outlives the program.
std::optional<std::string> session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return std::string(address);
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir == nullptr || *runtime_dir == '\0') return std::nullopt;
  std::string socket_path = std::string(runtime_dir) + "/bus";
  struct stat info {};
  if (stat(socket_path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  gchar* escaped = g_dbus_address_escape_value(socket_path.c_str());
  std::string result = std::string("unix:path=") + escaped;
  g_free(escaped);
  return result;
}

// One conversation with the Secret Service on a private connection of its own, so that a call
// left behind after a time-out shares nothing with later calls, and a bus that goes away
// cannot take the process down (the shared session connection exits the process on close).
// Everything GLib schedules for it runs on a main context of its own, drained at the end.
class Conversation {
 public:
  explicit Conversation(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    Error error;
    auto flags = static_cast<GDBusConnectionFlags>(
        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection_ =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, error.out());
    if (connection_ == nullptr) return;
    gpointer service = g_initable_new(
        SECRET_TYPE_SERVICE, nullptr, error.out(), "g-flags", G_DBUS_PROXY_FLAGS_NONE,
        "g-connection", connection_, "g-name", kSecretsBusName, "g-object-path", kSecretsPath,
        "g-interface-name", kSecretsInterface, "flags", SECRET_SERVICE_NONE, nullptr);
    service_ = static_cast<SecretService*>(service);
  }

  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  ~Conversation() {
    if (service_ != nullptr) g_object_unref(service_);
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  SecretService* service() const { return service_; }

  // The paths of our entries; false when the service could not be asked.
  bool search(const std::string& service_name, Strv& unlocked, Strv& locked) {
    Attributes attributes = attributes_for(service_name);
    gchar** unlocked_paths = nullptr;
    gchar** locked_paths = nullptr;
    Error error;
    bool ok = secret_service_search_for_dbus_paths_sync(service_, schema(), attributes.get(),
                                                         nullptr, &unlocked_paths,
                                                         &locked_paths, error.out());
    unlocked.reset(unlocked_paths);
    locked.reset(locked_paths);
    return ok && !error;
  }

 private:
  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  SecretService* service_ = nullptr;
};

StoreRead read_entry(const std::string& address, const std::string& service_name) {
  Conversation talk(address);
  if (talk.service() == nullptr) return {};
  Strv unlocked, locked;
  if (!talk.search(service_name, unlocked, locked)) return {};
  if (unlocked == nullptr || unlocked.get()[0] == nullptr) {
    // An entry in a locked keyring exists but cannot be read without a prompt.
    bool has_locked = locked != nullptr && locked.get()[0] != nullptr;
    return {has_locked ? StoreStatus::Failed : StoreStatus::NotFound, {}};
  }
  Error error;
  SecretValue* value = secret_service_get_secret_for_dbus_path_sync(
      talk.service(), unlocked.get()[0], nullptr, error.out());
  if (value == nullptr) return {};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  StoreRead result{StoreStatus::Ok, std::string(bytes, length)};
  secret_value_unref(value);
  return result;
}

bool write_entry(const std::string& address, const std::string& service_name,
                 const std::string& secret) {
  Conversation talk(address);
  if (talk.service() == nullptr) return false;

  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", kServiceAttribute, service_name.c_str());
  // The schema name is part of every search made with the schema.
  g_variant_builder_add(&attributes, "{ss}", "xdg:schema", kSchemaName);
  GHashTable* properties = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr,
                                                 reinterpret_cast<GDestroyNotify>(g_variant_unref));
  g_hash_table_insert(properties, const_cast<char*>("org.freedesktop.Secret.Item.Label"),
                      g_variant_ref_sink(g_variant_new_string(kLabel)));
  g_hash_table_insert(properties, const_cast<char*>("org.freedesktop.Secret.Item.Attributes"),
                      g_variant_ref_sink(g_variant_builder_end(&attributes)));
  SecretValue* value =
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");

  Error error;
  gchar* item_path = secret_service_create_item_dbus_path_sync(
      talk.service(), kDefaultCollectionPath, properties, value, SECRET_ITEM_CREATE_REPLACE,
      nullptr, error.out());
  bool ok = item_path != nullptr && !error;
  g_free(item_path);
  secret_value_unref(value);
  g_hash_table_unref(properties);
  return ok;
}

bool remove_entry(const std::string& address, const std::string& service_name) {
  Conversation talk(address);
  if (talk.service() == nullptr) return false;
  Strv unlocked, locked;
  if (!talk.search(service_name, unlocked, locked)) return false;
  bool ok = true;
  for (gchar** paths : {unlocked.get(), locked.get()}) {
    for (gchar** path = paths; path != nullptr && *path != nullptr; ++path) {
      Error error;
      if (!secret_service_delete_item_dbus_path_sync(talk.service(), *path, nullptr,
                                                     error.out()) ||
          error) {
        ok = false;
      }
    }
  }
  return ok;
}

// Runs `job` on a thread of its own and waits at most `timeout` for its result. A job that
// overruns is left to finish on its own: it owns copies of everything it uses, and the shared
// slot it reports to lives as long as either side needs it.
template <class Result>
std::optional<Result> run_bounded(std::chrono::milliseconds timeout, std::function<Result()> job) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Result> result;
  };
  auto slot = std::make_shared<Slot>();
  try {
    std::thread([slot, job = std::move(job)] {
      Result result = job();
      std::lock_guard lock(slot->mutex);
      slot->result = std::move(result);
      slot->ready.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::abort();
  }
  std::unique_lock lock(slot->mutex);
  if (!slot->ready.wait_for(lock, timeout, [&] { return slot->result.has_value(); })) {
    return std::nullopt;
  }
  return std::move(slot->result);
}

// D-Bus strings must be UTF-8; GLib refuses anything else with a critical warning.
bool usable_service_name(const std::string& service) {
  return g_utf8_validate(service.data(), static_cast<gssize>(service.size()), nullptr);
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

StoreRead SecretServiceStore::read() {
  std::optional<std::string> address = session_bus_address();
  if (!address || !usable_service_name(service_)) return {};
  std::function<StoreRead()> job = [address = *address, service = service_] {
    return read_entry(address, service);
  };
  return run_bounded(timeout_, std::move(job)).value_or(StoreRead{});
}

bool SecretServiceStore::write(const std::string& secret) {
  std::optional<std::string> address = session_bus_address();
  if (!address || !usable_service_name(service_)) return false;
  std::function<bool()> job = [address = *address, service = service_, secret] {
    return write_entry(address, service, secret);
  };
  return run_bounded(timeout_, std::move(job)).value_or(false);
}

bool SecretServiceStore::remove() {
  std::optional<std::string> address = session_bus_address();
  if (!address || !usable_service_name(service_)) return false;
  std::function<bool()> job = [address = *address, service = service_] {
    return remove_entry(address, service);
  };
  return run_bounded(timeout_, std::move(job)).value_or(false);
}

}  // namespace quill::platform
