/*
 * Connects a shell window's view to its load signals. Failed loads are classified from their
 * GError and passed to the window's native view, and committed loads are reported to it as well.
 * Both handlers receive the raw window pointer and do nothing once the window is marked destroyed.
 */
#include "shell/gtk/load_failures.hpp"

#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/native_webview.hpp"

namespace orlo::shell::gtk {

namespace {

GtkShellWindow* live(gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  return window->destroyed() ? nullptr : window;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window) return FALSE;
  auto kind = load_failure_kind(error);
  // Cancelled or handed-over loads yield no kind, so WebKit's default handling goes on untouched.
  if (!kind) return FALSE;
  // A missing URI or GError becomes empty text, so the LoadFailure never holds a null string.
  LoadFailure failure{failing_uri ? failing_uri : "", *kind, error ? error->message : ""};
  // TRUE keeps WebKit from showing its own bare error text over the program's page.
  return window->native().load_failed(failure) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (GtkShellWindow* window = live(data); window && event == WEBKIT_LOAD_COMMITTED)
    window->native().load_committed();
}

}  // namespace

std::optional<LoadFailureKind> load_failure_kind(const GError* error) {
  // A failure reported without any GError still counts as a failure, of kind Other.
  if (!error) return LoadFailureKind::Other;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
    return std::nullopt;
  if (error->domain == G_RESOLVER_ERROR) return LoadFailureKind::HostNotFound;
  if (error->domain == G_TLS_ERROR) return LoadFailureKind::Certificate;
  // The timeout check must come before the general G_IO_ERROR domain test; in the other order a
  // timeout would be reported as CannotConnect.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return LoadFailureKind::TimedOut;
  if (error->domain == G_IO_ERROR) return LoadFailureKind::CannotConnect;
  return LoadFailureKind::Other;
}

void watch_load_failures(GtkShellWindow& window) {
  WebKitWebView* view = window.view();
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

}  // namespace orlo::shell::gtk
