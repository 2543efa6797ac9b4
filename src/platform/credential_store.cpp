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

#include "platform/session_bus.h"
#include "platform/threads.h"

namespace quill::platform {
namespace {

constexpr const char* kSchemaName = "org.quillbloom.Session";
constexpr const char* kLabel = "Quillbloom session token";
constexpr const char* kServiceAttribute = "service";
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

// One conversation with the Secret Service through a proxy of its own (not libsecret's shared
// one), so that a call left behind after a time-out shares no state with later calls. Whatever
// GLib schedules for the proxy runs on a main context of this thread, drained at the end.
class Conversation {
 public:
  Conversation() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    Error error;
    service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr,
                                        error.out());
  }

  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  ~Conversation() {
    if (service_ != nullptr) g_object_unref(service_);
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
    bool ok = secret_service_search_for_dbus_paths_sync(
        service_, schema(), attributes.get(), nullptr, &unlocked_paths, &locked_paths, error.out());
    unlocked.reset(unlocked_paths);
    locked.reset(locked_paths);
    return ok && !error;
  }

  // Deletes every entry of the service except the item at `keep` (when given); false when the
  // service could not be asked or any deletion failed.
  bool delete_entries(const std::string& service_name, const char* keep) {
    Strv unlocked, locked;
    if (!search(service_name, unlocked, locked)) return false;
    bool ok = true;
    for (gchar** paths : {unlocked.get(), locked.get()}) {
      for (gchar** path = paths; path != nullptr && *path != nullptr; ++path) {
        if (keep != nullptr && g_strcmp0(*path, keep) == 0) continue;
        Error error;
        if (!secret_service_delete_item_dbus_path_sync(service_, *path, nullptr, error.out()) ||
            error) {
          ok = false;
        }
      }
    }
    return ok;
  }

 private:
  GMainContext* context_ = nullptr;
  SecretService* service_ = nullptr;
};

StoreRead read_entry(const std::string& service_name) {
  Conversation talk;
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

bool write_entry(const std::string& service_name, const std::string& secret) {
  Conversation talk;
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
  secret_value_unref(value);
  g_hash_table_unref(properties);

  // Copies of the entry elsewhere (another collection that was the default once) would make
  // reads ambiguous: the one just written stays the only one. The write stands either way.
  if (ok) talk.delete_entries(service_name, item_path);
  g_free(item_path);
  return ok;
}

bool remove_entry(const std::string& service_name) {
  Conversation talk;
  if (talk.service() == nullptr) return false;
  return talk.delete_entries(service_name, nullptr);
}

// D-Bus strings must be UTF-8; GLib refuses anything else with a critical warning.
bool usable_service_name(const std::string& service) {
  return g_utf8_validate(service.data(), static_cast<gssize>(service.size()), nullptr);
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

StoreRead SecretServiceStore::read() {
  if (!has_session_bus() || !usable_service_name(service_)) return {};
  std::function<StoreRead()> job = [service = service_] { return read_entry(service); };
  return run_bounded(timeout_, std::move(job)).value_or(StoreRead{});
}

bool SecretServiceStore::write(const std::string& secret) {
  if (!has_session_bus() || !usable_service_name(service_)) return false;
  std::function<bool()> job = [service = service_, secret] { return write_entry(service, secret); };
  return run_bounded(timeout_, std::move(job)).value_or(false);
}

bool SecretServiceStore::remove() {
  if (!has_session_bus() || !usable_service_name(service_)) return false;
  std::function<bool()> job = [service = service_] { return remove_entry(service); };
  return run_bounded(timeout_, std::move(job)).value_or(false);
}

}  // namespace quill::platform
