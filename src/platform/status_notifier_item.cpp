/*
 * Publishes a tray icon as a read-only D-Bus object. Registration joins the parsed interface
 * description, a table of two handlers and a heap-held shared_ptr to the look, which is deleted
 * through the callback given with it. From then on the host's property reads arrive in
 * get_property, which builds each answer from that look, while method calls get an empty reply.
 * Nothing here changes the look or emits the declared signals.
 */
#include "platform/status_notifier_item.h"

#include <string_view>
#include <utility>

namespace quill::platform {

namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";

// What GDBus checks incoming calls and reads against before a handler sees them. Each property
// listed here needs a branch in get_property that returns exactly the declared type.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Activate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Scroll">
      <arg type="i" name="delta" direction="in"/>
      <arg type="s" name="orientation" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg type="s" name="status"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  // Parsed once and kept for good, because the interface info handed out belongs to this node.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return g_dbus_node_info_lookup_interface(node, kInterface);
}

// An empty array has no element to take its type from, so the type is spelled out.
GVariant* no_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

GVariant* icon_pixmaps(const StatusNotifierLook& look) {
  // Copies the pixels into a byte array; the final 1 is the size of one element.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, look.icon_argb.data(),
                                              look.icon_argb.size(), 1);
  // The @ takes the ready-made variant as it is. Each new variant's floating reference is taken
  // over by its container, so nothing is released here.
  GVariant* pixmap = g_variant_new("(ii@ay)", look.icon_width, look.icon_height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

// The host opens the menu itself (ItemIsMenu): clicks on the icon need nothing from us.
void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant*, GDBusMethodInvocation* invocation, gpointer) {
  // No method in the description returns a value, so an empty reply fits them all. Replying also
  // uses up the invocation; without it the caller would wait for its timeout.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* property, GError** error, gpointer user_data) {
  // The user data is the heap-held shared_ptr, hence two dereferences: one to reach the pointer,
  // one to reach the look.
  const StatusNotifierLook& look =
      **static_cast<std::shared_ptr<const StatusNotifierLook>*>(user_data);
  const std::string_view name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(look.id.c_str());
  if (name == "Title") return g_variant_new_string(look.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return icon_pixmaps(look);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName" || name == "IconThemePath") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") {
    // Icon name, pixmaps, title and descriptive text, in that order; only the title is filled.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), look.title.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(TRUE);
  if (name == "Menu") return g_variant_new_object_path(look.menu_path.c_str());
  // Reached when the description lists a property that has no branch above; a null result must
  // come with the error set.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

}  // namespace

std::vector<std::uint8_t> rgba_to_argb_bytes(const std::vector<std::uint8_t>& rgba) {
  // Whole pixels only: 10 input bytes give 10 / 4 * 4 = 8 output bytes, and the loop below stops
  // at i = 8 because 11 is not less than 10.
  std::vector<std::uint8_t> argb(rgba.size() / 4 * 4);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // Alpha moves to the front and the colours shift back by one: 10, 20, 30, 255 becomes 255, 10,
    // 20, 30.
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb;
}

guint export_status_notifier_item(GDBusConnection* connection, const char* path,
                                  std::shared_ptr<const StatusNotifierLook> look, GError** error) {
  // The null is the property setter, not needed while the description declares every property
  // read-only.
  static const GDBusInterfaceVTable vtable = {call_method, get_property, nullptr, {}};
  return g_dbus_connection_register_object(
      connection, path, interface_info(), &vtable,
      new std::shared_ptr<const StatusNotifierLook>(std::move(look)),
      [](gpointer data) { delete static_cast<std::shared_ptr<const StatusNotifierLook>*>(data); },
      error);
}

}  // namespace quill::platform
