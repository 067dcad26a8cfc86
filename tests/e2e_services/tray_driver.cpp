// Builds trays through the tray host. "--no-host": nothing watches trays; building, running
// on and removing must still work. "--host": the driver plays the desktop's tray host (a
// StatusNotifierWatcher on its own bus connection), reads the registered item's icon and
// menu over D-Bus, clicks the "Show" item and expects the menu handler to get its id.
#include <gtk/gtk.h>

#include <cstring>
#include <fstream>

#include "loop_backend.hpp"
#include "shell/gtk/services_gtk.hpp"

using namespace orlo;

namespace {

// The image holds 16 × 16 = 256 pixels of four RGBA bytes each, 1024 bytes in all, every pixel
// opaque red.
shell::Image red_square() {
  shell::Image image{16, 16, {}};
  for (int i = 0; i < 16 * 16; ++i) image.rgba.insert(image.rgba.end(), {255, 0, 0, 255});
  return image;
}

// The menu handler captures clicked by reference, so the vector must outlive every tray built from
// this description; main keeps it alive until it returns.
shell::TrayDescription description(std::vector<std::string>& clicked) {
  shell::TrayDescription d;
  // Three top-level items pair an id with a label; the host run looks up "Show" by its label and
  // expects the handler to receive "show_app".
  d.menu = shell::Menu{{{"hide_app", "Hide"}, {"show_app", "Show"}, {"quit", "Quit"}}};
  d.icon = red_square();
  d.on_menu_event = [&clicked](shell::App& app, const std::string& id) {
    if (!app.is_ui_thread()) e2e::say("NOT ON THE UI THREAD");
    e2e::say("MENU " + id);
    clicked.push_back(id);
  };
  return d;
}

// --- the stand-in tray host ---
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

// State shared between the watcher callbacks on the UI thread and the host thread: owner and path
// are set when the item registers, and menu_path is filled later from the item's Menu property.
struct Host {
  GDBusConnection* bus = nullptr;
  std::string item_owner;
  std::string item_path;
  std::string menu_path;
  std::function<void()> on_item;
};
// A single global, because the GDBus callbacks are registered with no user data and reach the host
// state only through it.
Host host;

void watcher_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                  const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                  gpointer) {
  // RegisterStatusNotifierItem is the only method with an effect; RegisterStatusNotifierHost and
  // any others just get an empty reply.
  if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    // Items register either their bus name or their object path.
    host.item_owner = sender;
    // The owner is always the caller's unique name. A value such as "/some/path" becomes the item
    // path, while a bus name like ":1.42" leads to the default "/StatusNotifierItem".
    host.item_path = service[0] == '/' ? service : "/StatusNotifierItem";
    // The reply goes out before on_item is queued, and the idle source runs it later, outside this
    // handler, once the registration call has completed.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (host.on_item)
      g_idle_add([](gpointer) -> gboolean { return host.on_item(), G_SOURCE_REMOVE; }, nullptr);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* name, GError**, gpointer) {
  // Reports a host as present so the item sees a working tray; every other property, including
  // RegisteredStatusNotifierItems, reads as an empty string array.
  if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (std::strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

// Synchronous calls from the host's own connection to the item's owner, with a 5000 ms timeout;
// they block the calling thread until the item answers.
GVariant* call(const std::string& path, const char* iface, const char* method, GVariant* args,
               GError** error) {
  return g_dbus_connection_call_sync(host.bus, host.item_owner.c_str(), path.c_str(), iface, method,
                                     args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error);
}

// Yields the value when it is a string or object path, "?" for any other type, and "ERROR
// <message>" when the call fails, so the printed line shows the cause.
std::string item_property(const char* name) {
  GError* error = nullptr;
  GVariant* reply = call(host.item_path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), &error);
  if (!reply) {
    std::string text = error->message;
    g_error_free(error);
    return "ERROR " + text;
  }
  GVariant* value = nullptr;
  // The reply is (v); the boxed value is taken out as a new reference and released below.
  g_variant_get(reply, "(v)", &value);
  std::string out = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                            g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                        ? g_variant_get_string(value, nullptr)
                        : "?";
  g_variant_unref(value);
  g_variant_unref(reply);
  return out;
}

// The dbusmenu id of the top-level item with that label, or -1.
int menu_item_id(const char* label) {
  GError* error = nullptr;
  // An empty property list asks for every property; parent 0 is the root, and depth -1 asks for
  // the whole tree beneath it.
  const gchar* all_properties[] = {nullptr};
  GVariant* reply = call(host.menu_path, "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, all_properties), &error);
  if (!reply) {
    e2e::say(std::string("LAYOUT ERROR ") + error->message);
    g_error_free(error);
    return -1;
  }
  int found = -1;
  // Child 1 of the reply is the root's (ia{sv}av) layout, and its child 2 is the array of
  // children, each boxed in a variant.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    props = g_variant_get_child_value(child, 1);
    const gchar* text = nullptr;
    // Only top-level items are searched; if several share the label, the last one wins.
    if (g_variant_lookup(props, "label", "&s", &text) && std::strcmp(text, label) == 0) found = id;
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool with_host = argc > 1 && std::strcmp(argv[1], "--host") == 0;
  auto app = e2e::make_loop_app("dev.orlo.e2e.tray");
  auto trays = shell::gtk::make_tray_host();
  std::vector<std::string> clicked;
  e2e::exit_after(30, 3);

  if (!with_host) {
    auto first = trays->build_tray(*app, description(clicked));
    shell::TrayDescription named;
    named.id = "orlo-tray";
    // A tray with only an id and no menu or icon; a second build with the same id must fail, so a
    // successful duplicate counts as a failure.
    auto second = trays->build_tray(*app, named);
    auto duplicate = trays->build_tray(*app, named);
    if (!first || !second || duplicate) {
      e2e::say("FAILED to build");
      return 2;
    }
    e2e::say("BUILT " + *first + " " + *second);
    // The program runs on with its trays: the loop keeps turning.
    g_timeout_add(
        200,
        [](gpointer data) -> gboolean {
          static_cast<shell::App*>(data)->exit(0);
          return G_SOURCE_REMOVE;
        },
        app.get());
    app->run(nullptr);
    // Both removals must succeed, and removing the same id again must fail.
    const bool removed = trays->remove_tray(*first) && trays->remove_tray("orlo-tray");
    const bool again = trays->remove_tray("orlo-tray");
    e2e::say(removed && !again ? "REMOVED" : "FAILED to remove");
    return removed && !again ? 0 : 2;
  }

  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return 2;
  // The host uses a connection of its own, so the watcher and the item hold different bus names
  // and the host's calls travel over the bus.
  host.bus = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!host.bus) return 2;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {watcher_call, watcher_property, nullptr, {}};
  g_dbus_connection_register_object(host.bus, "/StatusNotifierWatcher", node->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
  // Claims the watcher name; as in the file-manager case, any reply counts as success.
  GVariant* owned = g_dbus_connection_call_sync(
      host.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!owned) return 2;
  g_variant_unref(owned);

  // The nested thread and timeout callbacks capture nothing, so they reach main's objects through
  // these statics.
  static std::string tray_id;
  static shell::gtk::TrayHost* tray_host = trays.get();
  static shell::App* the_app = app.get();
  static std::vector<std::string>* clicks = &clicked;
  // on_item runs on the UI thread from the idle source. Blocking calls made there would wait for
  // replies that the same thread must send.
  host.on_item = [] {
    // The host's side runs on a thread of its own: the indicator answers from the UI thread.
    std::thread([] {
      e2e::say("REGISTERED");
      e2e::say("STATUS " + item_property("Status"));
      const std::string folder = item_property("IconThemePath");
      const std::string icon = item_property("IconName");
      // The icon file is looked up as IconThemePath/IconName.png. Only its first four bytes are
      // compared with the PNG signature; a missing file leaves them zero and prints "missing".
      std::ifstream png(folder + "/" + icon + ".png", std::ios::binary);
      char magic[4] = {};
      png.read(magic, 4);
      e2e::say(std::string("ICON ") + (std::memcmp(magic, "\x89PNG", 4) == 0 ? "png" : "missing"));
      host.menu_path = item_property("Menu");
      // -1 when no top-level item is labelled Show; the Event call below is sent either way.
      const int show = menu_item_id("Show");
      e2e::say("SHOW ITEM " + std::to_string(show));
      // Event carries the item id, the event name "clicked", an int32 0 as data, and timestamp 0;
      // its reply or error is ignored.
      GVariant* r =
          call(host.menu_path, "com.canonical.dbusmenu", "Event",
               g_variant_new("(isvu)", show, "clicked", g_variant_new_int32(0), 0u), nullptr);
      if (r) g_variant_unref(r);
      // Wait for the click on the UI thread, then remove the tray there.
      the_app->post_to_ui_thread([] {
        g_timeout_add(
            50,
            [](gpointer) -> gboolean {
              // Polls every 50 ms until the menu handler has recorded a click. The exit code is 0
              // only if removal succeeds and the first click was "show_app", otherwise 2; with no
              // click at all, the 30-second guard exits with 3.
              if (clicks->empty()) return G_SOURCE_CONTINUE;
              const bool removed = tray_host->remove_tray(tray_id);
              e2e::say(removed ? "REMOVED" : "FAILED to remove");
              the_app->exit(removed && (*clicks)[0] == "show_app" ? 0 : 2);
              return G_SOURCE_REMOVE;
            },
            nullptr);
      });
    }).detach();
  };
  // on_item is set before the tray is built, so the registration it triggers finds the callback.
  auto built = trays->build_tray(*app, description(clicked));
  if (!built) {
    e2e::say("FAILED: " + built.error().text);
    return 2;
  }
  // Stored before the loop runs, so the removal timer reads the built id.
  tray_id = *built;
  return app->run(nullptr);
}
