// A stand-in for the desktop's tray host, for end-to-end tests of the whole program: it owns
// org.kde.StatusNotifierWatcher on the session bus, reports the item that registers, and then
// takes commands on standard input, one a line:
//   menu           prints "LABEL <text>" for each top-level menu item, then "END"
//   click <label>  sends a click to the top-level item with that label; prints "CLICKED <id>"
//                  or "NO ITEM <label>"
//   activate       a left click on the icon (StatusNotifierItem.Activate); prints "ACTIVATED"
//   label          prints "TEXT <label>": the text the item shows beside its icon
// It prints "WATCHING" once it owns the name and "ITEM <bus name> <path>" for each item.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Introspection data for the watcher object; main registers only its first interface, at
// /StatusNotifierWatcher, and the methods and properties it declares are answered by watcher_call
// and watcher_property.
const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

// State shared by the D-Bus handlers and the stdin commands: watcher_call sets item_owner and
// item_path, and command reads them. item_owner stays empty until an item registers, and a later
// registration overwrites the earlier one, so only the last item is driven.
GDBusConnection* bus = nullptr;
std::string item_owner;
std::string item_path;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void watcher_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                  const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                  gpointer) {
  // Only item registration is acted on; RegisterStatusNotifierHost and any other method get an
  // empty reply, so callers see success.
  if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    // Items register either their object path or their bus name.
    item_owner = service[0] == '/' ? sender : service;
    item_path = service[0] == '/' ? service : "/StatusNotifierItem";
    // The reply goes out before the line is printed, so a test that waits for "ITEM" knows the
    // registration call has already returned.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    say("ITEM " + item_owner + " " + item_path);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// RegisteredStatusNotifierItems, the only other declared property, always reads as an empty list,
// even after an item registers. The host is always reported as registered, so an item that asks
// believes a tray exists.
GVariant* watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* name, GError**, gpointer) {
  if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (std::strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

// A blocking call to the registered item with a five-second timeout, made while the main loop
// waits. It takes the floating args, returns a reply the caller must unref, and on failure prints
// "ERROR <method>: ..." and returns null.
GVariant* call(const std::string& path, const char* iface, const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, item_owner.c_str(), path.c_str(), iface, method, args,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    say(std::string("ERROR ") + method + ": " + error->message);
    g_error_free(error);
  }
  return reply;
}

// A text property of the item ("Menu" is an object path, which reads as a string too).
std::string item_property(const char* name) {
  // Properties.Get answers "(v)"; the variant is unboxed below before its string is read.
  GVariant* reply = call(item_path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (!reply) return {};
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

std::string menu_path() { return item_property("Menu"); }

struct MenuItem {
  int id;
  std::string label;
};

// GetLayout from the root (id 0) with unlimited depth and an empty property list, which asks for
// every property. The reply is (u(ia{sv}av)): child 1 is the root layout, and its child 2 holds
// the children, each boxed in a variant.
std::vector<MenuItem> top_level_items(const std::string& path) {
  std::vector<MenuItem> items;
  const gchar* all_properties[] = {nullptr};
  GVariant* reply = call(path, "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, all_properties));
  if (!reply) return items;
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    g_variant_get_child(child, 0, "i", &id);
    GVariant* props = g_variant_get_child_value(child, 1);
    const gchar* text = nullptr;
    // An item without a "visible" property counts as visible; items without a label are skipped.
    gboolean visible = TRUE;
    g_variant_lookup(props, "visible", "b", &visible);
    // "&s" borrows the label from props, so it is copied into the std::string before props is
    // released.
    if (visible && g_variant_lookup(props, "label", "&s", &text)) items.push_back({id, text});
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return items;
}

void command(const std::string& line) {
  // Every command needs a registered item, since all of them call it.
  if (item_owner.empty()) {
    say("NO TRAY ITEM");
    return;
  }
  if (line == "menu") {
    for (const auto& item : top_level_items(menu_path())) say("LABEL " + item.label);
    say("END");
  } else if (line.rfind("click ", 0) == 0) {
    // Six is the length of "click "; the first top-level item whose label matches is the one
    // clicked.
    const std::string label = line.substr(6);
    const std::string path = menu_path();
    for (const auto& item : top_level_items(path)) {
      if (item.label != label) continue;
      // The dbusmenu Event arguments are the item id, the event name, an int32 data value and a
      // zero timestamp.
      GVariant* r = call(path, "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", item.id, "clicked", g_variant_new_int32(0), 0u));
      if (r) g_variant_unref(r);
      say("CLICKED " + std::to_string(item.id));
      return;
    }
    say("NO ITEM " + label);
  } else if (line == "label") {
    say("TEXT " + item_property("XAyatanaLabel"));
  } else if (line == "activate") {
    GVariant* r =
        call(item_path, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10));
    if (r) g_variant_unref(r);
    say("ACTIVATED");
  } else {
    say("UNKNOWN " + line);
  }
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* text = nullptr;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
  // End of input or a read error stops the loop, so the host exits when the test closes its stdin.
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  std::string line(text ? text : "");
  g_free(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) command(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    say(std::string("FAILED ") + error->message);
    return 2;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {watcher_call, watcher_property, nullptr, {}};
  // The object is registered before the name is requested, so a call that arrives as soon as the
  // name is owned finds it.
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  // Flag 4 is DO_NOT_QUEUE: if another process owns the name, the request fails at once rather
  // than waiting in line.
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!owned) {
    say(std::string("FAILED ") + error->message);
    return 2;
  }
  guint32 result = 0;
  g_variant_get(owned, "(u)", &result);
  g_variant_unref(owned);
  // A result of 1 means this connection became the primary owner; anything else means the name is
  // held elsewhere.
  if (result != 1) {
    say("FAILED the watcher name is taken");
    return 2;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, loop);
  say("WATCHING");
  g_main_loop_run(loop);
  return 0;
}
