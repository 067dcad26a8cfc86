// A stand-in for the desktop's file manager on the session bus: owns
// org.freedesktop.FileManager1, prints "READY" once it does, and "SHOWITEMS <uri>" for each
// file that ShowItems is asked to show. Ends when it loses the name.
#include <gio/gio.h>

#include <cstdio>

namespace {

constexpr const char* kInterface = R"XML(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
    <method name="ShowFolders">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)XML";

void say(const char* word, const char* text) {
  std::printf("%s%s%s\n", word, text ? " " : "", text ? text : "");
  std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  GVariantIter* uris = nullptr;
  const gchar* startup = nullptr;
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  const gchar* uri = nullptr;
  const char* word = g_strcmp0(method, "ShowItems") == 0 ? "SHOWITEMS" : "SHOWFOLDERS";
  while (g_variant_iter_next(uris, "&s", &uri)) say(word, uri);
  g_variant_iter_free(uris);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* info = static_cast<GDBusNodeInfo*>(data);
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0],
                                    &kVTable, nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) { say("READY", nullptr); }

void on_lost(GDBusConnection*, const gchar*, gpointer loop) {
  say("LOST", nullptr);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main() {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The object is registered before the name is requested, so a call never finds it missing.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return 1;
  on_bus(bus, nullptr, info);
  g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                               on_name, on_lost, loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
