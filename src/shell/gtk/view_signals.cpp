/*
 * Connects a window's web view signals to handlers that raise the shell's page-load events and
 * call its title and navigation handlers. The same handlers report failures of the web process and
 * apply a popup's requested geometry. Each handler gets the GtkShellWindow pointer given at
 * connect time and passes it through live() first, so a signal arriving after the window reports
 * destroyed does nothing. A navigation decision goes through three stages in order: schemes the
 * engine cannot show go to the system, then the user-navigation handler, then the description's
 * navigation handler. Key and button presses update the window's recent-input record, which the
 * form hand-off consults.
 */
#include "shell/gtk/view_signals.hpp"

#include <array>
#include <string_view>

#include "shell/app.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/browser_keys.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/extension_registry.hpp"
#include "shell/gtk/external_open.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/leave_page.hpp"
#include "shell/gtk/load_failures.hpp"
#include "shell/gtk/native_webview.hpp"
#include "shell/gtk/new_window.hpp"
#include "shell/gtk/site_permissions.hpp"
#include "shell/gtk/user_navigation.hpp"
#include "shell/log.hpp"

namespace orlo::shell::gtk {

namespace {

// Returns null once the window reports destroyed, so every handler below stops instead of acting
// on a closing window.
GtkShellWindow* live(gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  return window->destroyed() ? nullptr : window;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window) return;
  // Only the start and the finish become page-load events; redirected and committed load events
  // are dropped.
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  window->app().emit_page_load(
      window->handle(),
      PageLoadEvent{event == WEBKIT_LOAD_STARTED ? PageLoadKind::Started : PageLoadKind::Finished,
                    uri ? uri : ""});
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window || !window->description().document_title_handler) return;
  const char* title = webkit_web_view_get_title(view);
  // A page without a title is reported with an empty string, never with null.
  window->description().document_title_handler(window->handle(), title ? title : "");
}

// Whether the engine shows addresses of this scheme itself. Any other scheme (mailto:, tel:,
// zoommtg:, ...) belongs to a program of the system; the engine would only replace the page with
// an error.
bool engine_shows(const char* uri) {
  // g_uri_parse_scheme gives null for text without a valid scheme, such as a relative path.
  GOwned<gchar> scheme(g_uri_parse_scheme(uri));
  if (!scheme) return true;  // not an address: the engine reports it
  // The comparison is lower-cased, so "HTTPS:" matches "https".
  GOwned<gchar> lower(g_ascii_strdown(scheme.get(), -1));
  static constexpr std::array<std::string_view, 10> shown{
      "http",     "https",           "file",          "data", "blob", "about", "javascript",
      "resource", kLocalAssetScheme, kExtensionScheme};
  for (std::string_view name : shown)
    if (name == lower.get()) return true;
  return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window) return FALSE;
  // Response decisions are not navigations: the download logic decides them, and its result is the
  // signal's result.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return download_unshowable_response(decision);
  // Past the response check, the decision is a navigation or new-window action, and both are
  // navigation policy decisions.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A navigation, or a new window, for a scheme the engine cannot show goes to the system's
  // handler, as in a browser; the page stays.
  if (uri && !engine_shows(uri)) {
    webkit_policy_decision_ignore(decision);
    hand_to_application(*window, action, uri);
    return TRUE;
  }
  // The user-navigation handler is asked only after the scheme check, so it never sees addresses
  // for system programs.
  if (hand_user_navigation(*window, type, action)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A new-window action not taken above stays with the engine; only same-view navigations reach
  // the description's handler.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  const auto& handler = window->description().navigation_handler;
  if (!handler) return FALSE;
  // The handler returns true to let the navigation go on, and FALSE then leaves the decision to
  // WebKit. It returns false to stop it, and the decision is then ignored here.
  if (handler(uri ? uri : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A key or button press that the windowing system delivers to the view: the user's own input,
// which no page can make. Escape does not count, as in browsers.
gboolean on_user_input(GtkWidget*, GdkEvent* event, gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window) return FALSE;
  // Returning FALSE here and below lets the event go on to the page as usual.
  if (event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape) return FALSE;
  window->recent_input().note(Clock::now());
  return FALSE;
}

void on_close(WebKitWebView* view, gpointer data) {
  // The page agreed to be left (see leave_page): not its own request to close.
  if (close_answers_leaving(view)) return;
  // Any other close request from the page is passed to the native window, which decides what to
  // do.
  if (GtkShellWindow* window = live(data)) window->native().close_requested();
}

void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                           gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window) return;
  ProcessFailedKind kind = ProcessFailedKind::Other;
  // A crash and an exceeded memory limit are both reported as the render process exiting;
  // termination through the API stays Other.
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      kind = ProcessFailedKind::RenderProcessExited;
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      kind = ProcessFailedKind::Other;
      break;
  }
  window->native().process_failed(kind);
}

void on_responsive(WebKitWebView* view, GParamSpec*, gpointer data) {
  GtkShellWindow* window = live(data);
  // Only the change to unresponsive is reported; becoming responsive again reports nothing.
  if (window && !webkit_web_view_get_is_web_process_responsive(view))
    window->native().process_failed(ProcessFailedKind::RenderProcessUnresponsive);
}

void on_ready_to_show(WebKitWebView* view, gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window) return;
  GtkWindow* native = window->native_window();
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(properties, &geometry);
  PopupFeatures asked;
  // The size is used only when both sides are positive. The position is used only when it is not
  // the origin, so a page asking for (0, 0) gets no move.
  if (geometry.width > 0 && geometry.height > 0)
    asked.size = Size{double(geometry.width), double(geometry.height)};
  if (geometry.x != 0 || geometry.y != 0)
    asked.position = Position{double(geometry.x), double(geometry.y)};
  // The requested geometry is clamped to the work area of the view's monitor before it is applied.
  const PopupFeatures allowed = clamp_to_area(asked, work_area_of(GTK_WIDGET(view)));
  if (allowed.size)
    gtk_window_resize(native, static_cast<int>(allowed.size->width),
                      static_cast<int>(allowed.size->height));
  if (allowed.position)
    gtk_window_move(native, static_cast<int>(allowed.position->x),
                    static_cast<int>(allowed.position->y));
  // An invisible window keeps the applied geometry but stays hidden.
  if (window->description().visible) gtk_widget_show(GTK_WIDGET(native));
}

}  // namespace

// Every handler gets the window's address, and nothing here disconnects them, so the live() check
// is what keeps late signals harmless.
void connect_view_signals(GtkShellWindow& window) {
  WebKitWebView* view = window.view();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), &window);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(view, "create", G_CALLBACK(on_create_request), &window);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_input), &window);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_input), &window);
  g_signal_connect(view, "close", G_CALLBACK(on_close), &window);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), &window);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), &window);
  watch_load_failures(window);
  watch_permission_requests(window);
  watch_leaving(window);
  watch_browser_keys(window);
}

void watch_ready_to_show(GtkShellWindow& window) {
  g_signal_connect(window.view(), "ready-to-show", G_CALLBACK(on_ready_to_show), &window);
}

std::string start_address(const WindowDescription& description) {
  const std::string& start = description.start_url;
  if (start.empty()) return "about:blank";
  if (description.start_is_app_path && !g_uri_peek_scheme(start.c_str())) return asset_url(start);
  return start;
}

}  // namespace orlo::shell::gtk
