/*
 * Implements the GTK backend's window, monitor, tray, badge and image operations, most of them by
 * forwarding to the services the constructor makes. The constructor starts GTK on the calling
 * thread and records that thread, then makes the loop, notifications, opener, tray host and
 * profiles in turn. create_window picks a web context, which is the opener's for a pop-up tied to
 * an existing view and the profile's otherwise, builds a GtkShellWindow in it and registers it
 * with the app. show_badge shares one label and one launcher count across every window of the
 * application.
 */
#include "shell/gtk/gtk_backend.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/new_window.hpp"
#include "shell/gtk/profiles.hpp"
#include "shell/gtk/services_gtk.hpp"
#include "shell/log.hpp"

namespace orlo::shell::gtk {

GtkBackend::GtkBackend() : ui_thread_(std::this_thread::get_id()) {
  // When GTK cannot start, the process stops here, before any service is made.
  if (!gtk_init_check(nullptr, nullptr))
    fatal_stop("Failed to open the display (GTK could not start)");
  loop_ = std::make_unique<Loop>();
  notifications_ = make_notification_service();
  opener_ = make_opener_service();
  trays_ = make_tray_host();
  profiles_ = std::make_unique<Profiles>();
}

GtkBackend::~GtkBackend() = default;

Result<WindowHandle> GtkBackend::create_window(App& app, const WindowDescription& description) {
  // When the pop-up's opener view is not found, the window is treated as unrelated and gets its
  // profile's context instead.
  WebKitWebView* related =
      description.popup_features ? opener_view(*description.popup_features) : nullptr;
  WebKitWebContext* context = nullptr;
  if (related) {
    // A related view lives in its opener's web context, whatever the description names.
    context = webkit_web_view_get_context(related);
  } else {
    auto profile = profiles_->context_for(app, description);
    if (!profile) return profile.error();
    context = profile.value();
  }
  auto window = std::make_shared<GtkShellWindow>(*this, app, description);
  // The app registers the window only once it is built; a failed build returns its error without
  // registering it.
  if (auto status = window->build(context, related); !status) return status.error();
  app.register_window(window);
  return WindowHandle(window);
}

std::optional<Monitor> GtkBackend::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Without a primary monitor, the first one stands in; no monitors at all gives no answer.
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The work area is in logical pixels and is returned in device pixels: a 1920x1040 area at scale
  // 2 gives 3840x2080 with scale 2. Scale is at least 1.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return Monitor{double(area.width) * scale, double(area.height) * scale, double(scale)};
}

Result<std::string> GtkBackend::build_tray(App& app, const TrayDescription& description) {
  return trays_->build_tray(app, description);
}

bool GtkBackend::remove_tray(const std::string& id) { return trays_->remove_tray(id); }

bool GtkBackend::tray_icon_shown() { return trays_->icon_shown(); }

void GtkBackend::show_badge(App& app, std::optional<int64_t> count, bool flag) {
  // A count shows as its number, for example 3 as "3", and a flag alone as a dot; neither clears
  // the label.
  trays_->set_label(count ? std::to_string(*count) : flag ? "\u2022" : "");
  // The launcher count is made on first use and kept; its desktop file is "<identifier>.desktop",
  // or "<program name>.desktop" when the configuration names no identifier, for example
  // "myapp.desktop".
  if (!launcher_) {
    // The launcher knows the application by the desktop file its identifier names.
    std::string id = app.context().config.identifier;
    if (id.empty() && g_get_prgname()) id = g_get_prgname();
    launcher_ = make_launcher_count(id + ".desktop");
  }
  // A count wins over a flag: the urgent hint is set only when there is no number.
  launcher_->set(count, flag && !count);
}

Result<std::unique_ptr<ShortcutService>> GtkBackend::make_shortcut_service(
    App& app, ShortcutHandler handler) {
  return gtk::make_shortcut_service(app, std::move(handler));
}

Result<Image> GtkBackend::load_image_file(const std::string& path) {
  return gtk::load_image_file(path);
}

Result<Image> GtkBackend::decode_image(std::string_view bytes, uint32_t max_edge) {
  return gtk::decode_image(bytes, max_edge);
}

void GtkBackend::set_application_id(const std::string& id) {
  // The same identifier names the program and the window class, so the desktop can match windows
  // to the desktop file show_badge names.
  g_set_prgname(id.c_str());
  gdk_set_program_class(id.c_str());
}

void GtkBackend::deliver_command(App& app, const WindowHandle& window, const CallOrigin& origin,
                                 const std::string& name, std::string_view args_json,
                                 Responder responder) {
  app.handle_call(window, origin, name, args_json, std::move(responder));
}

}  // namespace orlo::shell::gtk
