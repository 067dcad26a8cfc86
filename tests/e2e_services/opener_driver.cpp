// Opens an address or shows a file through the opener service, then keeps the main loop turning
// so the asynchronous launch can finish. "--file-manager" first plays the file manager's D-Bus
// service and prints each ShowItems call.
#include <gio/gio.h>

#include <cstring>

#include "loop_backend.hpp"
#include "shell/gtk/services_gtk.hpp"

using namespace orlo;

namespace {

// The introspection data offers only ShowItems, taking an array of strings (the URIs) and one
// further string. serve_file_manager registers its first interface; the bus turns away calls to
// any method it does not declare.
const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "</interface></node>";

void file_manager_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                       gpointer) {
  // Only ShowItems prints anything, but every call that reaches the handler gets an empty reply,
  // so the caller never waits for its timeout.
  if (std::strcmp(method, "ShowItems") == 0) {
    // Child 0 of the (as s) arguments is the URI array; the trailing string is not read. Each "&s"
    // borrows from uris, so uri is valid only until the unref below.
    GVariant* uris = g_variant_get_child_value(params, 0);
    for (gsize i = 0; i < g_variant_n_children(uris); ++i) {
      const gchar* uri = nullptr;
      g_variant_get_child(uris, i, "&s", &uri);
      e2e::say(std::string("SHOWITEMS ") + uri);
    }
    g_variant_unref(uris);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

bool serve_file_manager() {
  // Errors are dropped; without a session bus main ends with code 2.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
  static const GDBusInterfaceVTable vtable = {file_manager_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
  // Only a failed call, such as one past the 5000 ms timeout, makes this return false; the reply's
  // contents are not read.
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  if (!owned) return false;
  g_variant_unref(owned);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments are [--file-manager] WHAT TARGET, where WHAT "url" opens TARGET and any other word
  // reveals it in its folder.
  int at = 1;
  if (at < argc && std::strcmp(argv[at], "--file-manager") == 0) {
    if (!serve_file_manager()) return 2;
    ++at;
  }
  // Exactly two arguments must remain; otherwise the driver ends with 64, as the other drivers do
  // for bad usage.
  if (argc - at != 2) return 64;
  auto opener = shell::gtk::make_opener_service();
  const std::string what = argv[at], target = argv[at + 1];
  auto status = what == "url" ? opener->open_url(target) : opener->reveal_in_folder(target);
  if (!status) {
    e2e::say("FAILED: " + status.error().text);
    return 2;
  }
  e2e::say("REQUESTED");
  // The test ends the driver once it has seen the outcome.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // A timeout here exits with 0 after printing TIMEOUT, since the script judges the outcome from
  // the printed lines.
  e2e::exit_after(20, 0);
  // This loop also serves the file-manager object registered on the default context, so ShowItems
  // calls print while it runs.
  g_main_loop_run(loop);
  return 0;
}
