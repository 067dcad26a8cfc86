#include "shell/gtk/new_window.hpp"

#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/log.hpp"
#include "shell/window_features.hpp"

namespace orlo::shell::gtk {

namespace {

// The opener travels through the program as an opaque pointer; the box keeps the view alive
// for as long as the request (or a window description copied from it) exists.
struct OpenerBox {
  explicit OpenerBox(WebKitWebView* v) : view(gref(v)) {}
  GRef<WebKitWebView> view;
};

}  // namespace

ScreenArea work_area_of(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* native = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 800, 600};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return ScreenArea{Position{double(area.x), double(area.y)},
                    Size{double(area.width), double(area.height)}};
}

WebKitWebView* opener_view(const PopupFeatures& features) {
  if (!features.opener) return nullptr;
  return static_cast<OpenerBox*>(features.opener.get())->view.get();
}

GtkWidget* on_create_request(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  if (window->destroyed()) return nullptr;
  const auto& handler = window->description().new_window_handler;
  // Pages open windows only shortly after the user's last key or button press in this view, as
  // browsers let them; one press opens one window.
  const auto features = window->take_pending_open_features();
  if (!handler || !window->recent_input().allows_popup(Clock::now())) return nullptr;

  NewWindowRequest request;
  WebKitURIRequest* uri_request = webkit_navigation_action_get_request(action);
  if (uri_request && webkit_uri_request_get_uri(uri_request))
    request.url = webkit_uri_request_get_uri(uri_request);
  // WebKit gives the page's size and position only with ready-to-show; the page's window.open
  // call told them before it asked for the window.
  if (features)
    request.features =
        clamp_to_area(parse_window_features(*features), work_area_of(GTK_WIDGET(view)));
  request.features.opener = std::make_shared<OpenerBox>(view);

  NewWindowResponse response = handler(request);
  if (response.kind != NewWindowResponse::Kind::Create || !response.window) return nullptr;
  auto* created = dynamic_cast<GtkShellWindow*>(response.window.get());
  if (!created || created->destroyed() || !created->view()) return nullptr;
  if (created->related_view() != view) {
    // A window built without this request's opener cannot take the page's new browsing
    // context; the page gets null rather than a window that would never load.
    log_line("[shell] the new window was not built for this request's opener");
    return nullptr;
  }
  window->recent_input().use_up();
  return GTK_WIDGET(created->view());
}

}  // namespace orlo::shell::gtk
