/*
 * Serves a fixed menu over D-Bus through GDBus. Exporting registers the object with a table of two
 * callbacks; method calls arrive in one dispatcher, which unpacks the arguments, checks sizes and
 * item ids, and asks the DbusMenu for properties or a layout, or hands it an event. The DbusMenu
 * methods index their entries without a bounds check, so the dispatcher's id check must come
 * first. Values are passed on as floating GVariants, which the container or reply they are put
 * into takes over.
 */
#include "platform/dbus_menu.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quill::platform {

namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
// The menu never changes: one revision for its whole life.
constexpr guint32 kRevision = 1;
// More ids, events or names than any menu of ours has items: a confused or hostile caller.
constexpr gsize kMaxListed = 1000;

// GDBus checks incoming arguments against these signatures before it calls call_method, so the
// format strings there rely on them: a type changed here must be changed there too.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// The interface description belongs to the parsed node, so the node is parsed once and kept for
// the life of the process.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return g_dbus_node_info_lookup_interface(node, kInterface);
}

void return_unknown_item(GDBusMethodInvocation* invocation, int item) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "No menu item with id %d", item);
}

void return_too_many(GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED,
                                        "Too many entries in one call");
}

// Reads an `as` argument; nothing when it lists more than anyone needs.
std::optional<std::vector<std::string>> read_names(GVariant* names) {
  // The count is checked before anything is copied: 1000 names pass, 1001 give nothing.
  if (g_variant_n_children(names) > kMaxListed) return std::nullopt;
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  // "&s" lends a pointer into the variant; the vector stores copies, so the caller may release the
  // variant straight away.
  const gchar* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) out.emplace_back(name);
  return out;
}

// Reads an `ai` argument, bounded like read_names.
std::optional<std::vector<int>> read_ids(GVariant* ids) {
  if (g_variant_n_children(ids) > kMaxListed) return std::nullopt;
  gsize count = 0;
  // The array is borrowed from `ids` and copied below. An empty list has count 0 and gives an
  // empty vector, which is distinct from nothing.
  const gint32* values =
      static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
  return std::vector<int>(values, values + count);
}

// Every path answers the invocation exactly once, by a value or an error, and must not touch it
// afterwards, because the answering call takes it over.
void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  // `user_data` is the heap-allocated shared_ptr made by export_dbus_menu, hence the two
  // dereferences.
  const DbusMenu& menu = **static_cast<std::shared_ptr<const DbusMenu>*>(user_data);
  const std::string_view name = method;

  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names_arg = nullptr;
    // "@as" hands out a new reference, which is dropped right after reading so that none of the
    // early returns below can leak it.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names_arg);
    const auto names = read_names(names_arg);
    g_variant_unref(names_arg);
    if (!names) return return_too_many(invocation);
    if (!menu.has_item(parent)) return return_unknown_item(invocation, parent);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", kRevision, menu.layout(parent, depth, *names)));
  } else if (name == "GetGroupProperties") {
    GVariant* ids_arg = nullptr;
    GVariant* names_arg = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids_arg, &names_arg);
    auto ids = read_ids(ids_arg);
    const auto names = read_names(names_arg);
    g_variant_unref(ids_arg);
    g_variant_unref(names_arg);
    if (!ids || !names) return return_too_many(invocation);
    // An empty id list asks for all items: with 3 entries this fills in 0, 1, 2 and 3, and stops
    // when has_item refuses 4.
    if (ids->empty()) {
      for (int item = 0; menu.has_item(item); ++item) ids->push_back(item);
    }
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    for (int item : *ids) {
      // Unknown ids are left out, as for items that went away since the host last looked.
      if (menu.has_item(item)) {
        g_variant_builder_add(&out, "(i@a{sv})", item, menu.properties(item, *names));
      }
    }
    // g_variant_new consumes the builder's contents, so `out` needs no clearing.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (name == "GetProperty") {
    gint32 item = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &item, &property);
    if (!menu.has_item(item)) return return_unknown_item(invocation, item);
    // Filtering by the one name leaves a dictionary with one entry, or an empty one when the item
    // lacks that property.
    GVariant* props = menu.properties(item, {property});
    GVariant* value = g_variant_lookup_value(props, property, nullptr);
    // The lookup returned a reference of its own, so the dictionary can go now. It is still
    // floating, and sinking it first makes it ours to release.
    g_variant_unref(g_variant_ref_sink(props));
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "Menu item %d has no property %s", item, property);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    // The reply holds its own reference to the value; this drops the one from the lookup.
    g_variant_unref(value);
  } else if (name == "Event") {
    gint32 item = 0;
    const gchar* event_id = nullptr;
    // The null pointers skip the event's data and timestamp, which play no part here.
    g_variant_get(parameters, "(i&svu)", &item, &event_id, nullptr, nullptr);
    if (!menu.has_item(item)) return return_unknown_item(invocation, item);
    // Answered first: the host is not kept waiting on what the click sets off.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    menu.event(item, event_id);
  } else if (name == "EventGroup") {
    GVariant* events = g_variant_get_child_value(parameters, 0);
    if (g_variant_n_children(events) > kMaxListed) {
      g_variant_unref(events);
      return return_too_many(invocation);
    }
    // The events are copied because they are delivered after the variant that `event_id` points
    // into has been released.
    std::vector<std::pair<int, std::string>> known;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 item = 0;
    const gchar* event_id = nullptr;
    while (g_variant_iter_next(&iter, "(i&svu)", &item, &event_id, nullptr, nullptr)) {
      if (menu.has_item(item)) {
        known.emplace_back(item, event_id);
      } else {
        g_variant_builder_add(&errors, "i", item);
      }
    }
    g_variant_unref(events);
    // As with a single event, the answer goes out before any click is acted on. With 3 entries,
    // events for items 2 and 9 are answered with the error list [9], and then item 2 gets its
    // event.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const auto& [known_item, known_event] : known) menu.event(known_item, known_event.c_str());
  } else if (name == "AboutToShow") {
    gint32 item = 0;
    g_variant_get(parameters, "(i)", &item);
    if (!menu.has_item(item)) return return_unknown_item(invocation, item);
    // The menu is fixed, so a host never needs to fetch it again before showing it.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    GVariant* ids_arg = g_variant_get_child_value(parameters, 0);
    const auto ids = read_ids(ids_arg);
    g_variant_unref(ids_arg);
    if (!ids) return return_too_many(invocation);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    for (int item : *ids) {
      if (!menu.has_item(item)) g_variant_builder_add(&errors, "i", item);
    }
    // A null builder stands for an empty array: no item needs an update, and only the unknown ids
    // are listed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, &errors));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No method %s", method);
  }
}

// The answers are the same for every menu, so the user data is left unnamed. An unknown name sets
// `error` and returns null, which GDBus passes on as the failure.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* property, GError** error, gpointer) {
  const std::string_view name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

}  // namespace

// `item` must satisfy has_item. The result is floating: a caller that does not put it into another
// variant has to sink and release it.
GVariant* DbusMenu::properties(int item, const std::vector<std::string>& names) const {
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a{sv}"));
  // Takes over `value` in both cases: the builder absorbs a wanted one, and an unwanted one is
  // sunk and released, as nothing else would free it.
  auto add = [&](const char* name, GVariant* value) {
    if (names.empty() || std::find(names.begin(), names.end(), name) != names.end()) {
      g_variant_builder_add(&out, "{sv}", name, value);
    } else {
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (item == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else {
    // Item 0 is the root and has no entry, so item 1 is entries_[0] and item 3 is entries_[2].
    const TrayMenuEntry& entry = entries_[static_cast<std::size_t>(item) - 1];
    if (entry.is_separator()) {
      add("type", g_variant_new_string("separator"));
    } else {
      add("label", g_variant_new_string(entry.text.c_str()));
      add("enabled", g_variant_new_boolean(TRUE));
    }
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&out);
}

GVariant* DbusMenu::layout(int item, int depth, const std::vector<std::string>& names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Only the root has children. Depth 0 stops at the item itself, depth 1 adds the entries, and -1
  // never equals 0 at the root, so it adds them as well. The entries get -2 in that case, which is
  // harmless because they go no deeper.
  if (item == 0 && depth != 0) {
    for (std::size_t i = 1; i <= entries_.size(); ++i) {
      g_variant_builder_add(&children, "v", layout(static_cast<int>(i), depth - 1, names));
    }
  }
  return g_variant_new("(i@a{sv}av)", item, properties(item, names), &children);
}

void DbusMenu::event(int item, const char* event_id) const {
  // Hosts report other events too, such as hovering; those and anything on the root are dropped.
  // The upper bound is not checked here, so callers must have asked has_item.
  if (item <= 0 || std::string_view(event_id) != "clicked") return;
  const TrayMenuEntry& entry = entries_[static_cast<std::size_t>(item) - 1];
  // The callback gets the entry's own id, not the item number, which is only a position in this
  // menu.
  if (!entry.is_separator() && on_click_) on_click_(entry.id);
}

guint export_dbus_menu(GDBusConnection* connection, const char* path,
                       std::shared_ptr<const DbusMenu> menu, GError** error) {
  // The null slot is the property setter: the interface declares its properties read-only.
  static const GDBusInterfaceVTable vtable = {call_method, get_property, nullptr, {}};
  // The registration holds its own shared_ptr on the heap, so the menu outlives the caller's copy;
  // the lambda deletes it when the object is unregistered.
  return g_dbus_connection_register_object(
      connection, path, interface_info(), &vtable,
      new std::shared_ptr<const DbusMenu>(std::move(menu)),
      [](gpointer data) { delete static_cast<std::shared_ptr<const DbusMenu>*>(data); }, error);
}

}  // namespace quill::platform
