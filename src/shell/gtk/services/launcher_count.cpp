// The application's count on the desktop's launcher (a dock or task-bar entry), through the
// launcher API that docks of several desktops listen to: a com.canonical.Unity.LauncherEntry
// "Update" signal that names the application by its desktop file. A signal is only queued on
// the bus connection, so nothing here waits on the bus.
#include <gio/gio.h>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/services_gtk.hpp"

namespace orlo::shell::gtk {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

// UI thread only.
struct LauncherState {
  std::string app_uri;
  std::string object_path;
  std::optional<int64_t> count;  // the latest number asked for
  bool urgent = false;
  GRef<GDBusConnection> bus;
  bool connecting = false;
};

void emit_update(LauncherState& state) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(state.count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(state.count.has_value()));
  g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(state.urgent));
  g_dbus_connection_emit_signal(
      state.bus.get(), nullptr, state.object_path.c_str(), kInterface, "Update",
      g_variant_new("(sa{sv})", state.app_uri.c_str(), &properties), nullptr);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<LauncherState>> held(
      static_cast<std::shared_ptr<LauncherState>*>(data));
  LauncherState& state = **held;
  state.connecting = false;
  // Without a session bus no launcher can listen; a later count tries again.
  state.bus = adopt_gref(g_bus_get_finish(result, nullptr));
  if (state.bus) emit_update(state);
}

class UnityLauncherCount : public LauncherCount {
 public:
  explicit UnityLauncherCount(const std::string& desktop_id)
      : state_(std::make_shared<LauncherState>()) {
    state_->app_uri = "application://" + desktop_id;
    // Any path will do for the listeners; one per application keeps programs apart.
    state_->object_path =
        "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(desktop_id.c_str()));
  }

  void set(std::optional<int64_t> count, bool urgent) override {
    state_->count = count;
    state_->urgent = urgent;
    if (state_->bus) return emit_update(*state_);
    if (state_->connecting) return;  // the connection sends the latest count
    state_->connecting = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new std::shared_ptr<LauncherState>(state_));
  }

 private:
  std::shared_ptr<LauncherState> state_;
};

}  // namespace

std::unique_ptr<LauncherCount> make_launcher_count(const std::string& desktop_id) {
  return std::make_unique<UnityLauncherCount>(desktop_id);
}

}  // namespace orlo::shell::gtk
