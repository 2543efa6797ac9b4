/*
 * Plays the desktop notification service on the session bus so that a test can see what a program
 * posts. start() connects, registers the object, asks for the service name and then runs a private
 * GLib main loop on its own thread. Calls arrive in on_method_call on that thread, which passes
 * each Notify to record(); wait_for() picks it up on the test's thread. The list of posted
 * notifications is shared between the two under mutex_.
 */
#include "fake_notification_server.h"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>

namespace quill::test {
namespace {

// GDBus checks the arguments of incoming calls against these signatures, and on_method_call picks
// arguments by position, so both must change together. The signals are declared but not emitted
// here.
constexpr const char* kIntrospection = R"(
<node>
  <interface name='org.freedesktop.Notifications'>
    <method name='Notify'>
      <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>
      <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>
      <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>
      <arg type='u' direction='out'/>
    </method>
    <method name='GetCapabilities'><arg type='as' direction='out'/></method>
    <method name='GetServerInformation'>
      <arg type='s' direction='out'/><arg type='s' direction='out'/>
      <arg type='s' direction='out'/><arg type='s' direction='out'/>
    </method>
    <method name='CloseNotification'><arg type='u' direction='in'/></method>
    <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>
    <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>
  </interface>
</node>)";

// The child must be a string. Its text belongs to the variant, so it is copied before the
// reference is released.
std::string child_string(GVariant* params, gsize index) {
  GVariant* v = g_variant_get_child_value(params, index);
  std::string s = g_variant_get_string(v, nullptr);
  g_variant_unref(v);
  return s;
}

// user_data is the server given at registration. Each branch answers the invocation exactly once;
// a call left unanswered would keep its sender waiting until its timeout.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* params, GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* server = static_cast<FakeNotificationServer*>(user_data);
  if (std::strcmp(method, "Notify") == 0) {
    // Arguments 0, 3 and 4 are the application name, summary and body; the hints dictionary is
    // argument 6.
    PostedNotification posted{
        child_string(params, 0), child_string(params, 3), child_string(params, 4), {}};
    GVariant* hints = g_variant_get_child_value(params, 6);
    const gchar* entry = nullptr;
    // "&s" borrows the text from hints, so it must be copied before the unref. A missing hint, or
    // one that is not a string, leaves desktop_entry empty.
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) posted.desktop_entry = entry;
    g_variant_unref(hints);
    // Recorded before the reply goes out, so a sender that has its answer can count on the entry
    // being in the list.
    server->record(std::move(posted));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  } else if (std::strcmp(method, "GetCapabilities") == 0) {
    // The "^as" format finds the end of the array by its null entry.
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (std::strcmp(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "fake", "quill", "1", "1.2"));
  } else {
    // CloseNotification is the one declared method left for this branch, and it has no result to
    // return.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

const GDBusInterfaceVTable kVTable = {&on_method_call, nullptr, nullptr, {}};

}  // namespace

bool FakeNotificationServer::start() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Leaves before anything is created, so the destructor finds null pointers and no thread to
  // join.
  if (address == nullptr || *address == '\0') return false;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // Registration ties the object's callbacks to the context that is the thread default at that
  // moment, so this has to come before it for calls to reach the loop thread.
  g_main_context_push_thread_default(context_);
  bool owned = false;
  // Opens a connection of its own instead of GLib's shared one, so closing it later does not cut
  // off other users of the bus in this process.
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (connection_ != nullptr) {
    // The object is registered before the name is requested, so a call sent as soon as the name is
    // owned finds it in place.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    registration_ =
        g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &kVTable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned = result == 1;  // primary owner
      g_variant_unref(reply);
    }
  }
  // Pushing also made this thread the owner of the context; it has to let go before the new thread
  // can take over and run the loop.
  g_main_context_pop_thread_default(context_);
  // Starts even when the connection or the name was refused, so the thread also has to be ended
  // after start() returned false.
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
  return owned;
}

FakeNotificationServer::~FakeNotificationServer() {
  if (connection_ != nullptr) {
    // An id of 0 means that registration failed and there is nothing to remove.
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  if (loop_ != nullptr) {
    // Quits from inside the loop, so a loop that has not started running yet still ends.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
  }
  // The thread uses loop_ and context_ until it ends, so their references are dropped only after
  // the join.
  if (thread_.joinable()) thread_.join();
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  if (context_ != nullptr) g_main_context_unref(context_);
}

// Called on the loop thread. The lock is released before notifying, so a woken waiter does not run
// straight into a held mutex.
void FakeNotificationServer::record(PostedNotification posted) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(posted));
  }
  arrived_.notify_all();
}

std::optional<PostedNotification> FakeNotificationServer::wait_for(const std::string& summary,
                                                                   std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<PostedNotification> found;
  // The condition is tested before the first wait, so a notification that came earlier is found at
  // once. The scan runs to the end, so the newest of several with the same summary wins. Entries
  // stay in the list, and a timeout returns nothing.
  arrived_.wait_for(lock, limit, [&] {
    for (const auto& p : posted_) {
      if (p.summary == summary) found = p;
    }
    return found.has_value();
  });
  return found;
}

}  // namespace quill::test
