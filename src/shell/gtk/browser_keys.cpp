#include "shell/gtk/browser_keys.hpp"

#include <gdk/gdkkeysyms.h>
#include <webkit2/webkit2.h>

#include "shell/acl/authority.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/native_webview.hpp"
#include "shell/zoom_steps.hpp"

namespace orlo::shell::gtk {

namespace {

GtkShellWindow* live(gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  return window->destroyed() ? nullptr : window;
}

// Whether the page's own scripts may quit the program: the site's pages quit on Ctrl+Q through
// them (and may keep the key); a page of another site may not, so the window quits for it.
bool page_scripts_may_quit(WebKitWebView* view, GtkShellWindow& window) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && window.app().authority().check("quit_app", CallOrigin{.url = uri}, window.label());
}

// Whether the view shows a document in the engine's own viewer (a PDF document), where the page
// scripts do not run (see ScriptGroup) and no key reaches them.
bool shows_engine_viewer(WebKitWebView* view) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  return type && (g_ascii_strcasecmp(type, "application/pdf") == 0 ||
                  g_ascii_strcasecmp(type, "text/pdf") == 0);
}

// The keys the program's own error page takes before the page sees them.
gboolean on_error_page_key(GtkShellWindow& window, BrowserKey key) {
  switch (key) {
    case BrowserKey::Quit:
      window.app().request_quit(QuitFrom::User);
      return TRUE;
    case BrowserKey::Reload:
    case BrowserKey::ReloadFresh:
    case BrowserKey::CtrlR:
      window.native().reload_asked_on_error_page();
      return TRUE;
    default:
      return FALSE;
  }
}

// The keys the window takes in the engine's viewer before the viewer sees them: the viewer has
// no use for them, and nothing else would act on them there. Zoom is left to the viewer first.
gboolean on_engine_viewer_key(WebKitWebView* view, GtkShellWindow& window, BrowserKey key) {
  switch (key) {
    case BrowserKey::Back:
      webkit_web_view_go_back(view);
      return TRUE;
    case BrowserKey::Forward:
      webkit_web_view_go_forward(view);
      return TRUE;
    case BrowserKey::Reload:
    case BrowserKey::CtrlR:
      webkit_web_view_reload(view);
      return TRUE;
    case BrowserKey::ReloadFresh:
      webkit_web_view_reload_bypass_cache(view);
      return TRUE;
    case BrowserKey::Close:
      // As the window's own close: the window-event hook and the page's unsaved-work question
      // have their say.
      if (GtkWindow* native = window.native_window()) gtk_window_close(native);
      return TRUE;
    case BrowserKey::Quit:
      window.app().request_quit(QuitFrom::User);
      return TRUE;
    default:
      return FALSE;
  }
}

// Before the page: the documents without the page scripts get their keys here, and Ctrl+Q quits
// from every page, also from one whose scripts may not quit.
gboolean on_key_press(WebKitWebView* view, GdkEventKey* event, gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window) return FALSE;
  const BrowserKey key = browser_key(event->keyval, GdkModifierType(event->state));
  if (key == BrowserKey::None) return FALSE;
  if (window->native().error_page_address()) return on_error_page_key(*window, key);
  if (shows_engine_viewer(view)) return on_engine_viewer_key(view, *window, key);
  if (key != BrowserKey::Quit || page_scripts_may_quit(view, *window)) return FALSE;
  window->app().request_quit(QuitFrom::User);
  return TRUE;
}

// The print dialog runs a loop of its own until it closes, so it opens on the loop's next turn
// rather than inside the key's handler; a view closed by then prints nothing.
void print_later(WebKitWebView* view) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* view = static_cast<WebKitWebView*>(data);
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        if (gtk_widget_is_toplevel(top)) {
          GRef<WebKitPrintOperation> operation = adopt_gref(webkit_print_operation_new(view));
          webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(top));
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

void zoom_step(WebKitWebView* view, ZoomStep step) {
  webkit_web_view_set_zoom_level(view,
                                 next_zoom_factor(webkit_web_view_get_zoom_level(view), step));
}

// After the page: WebKit hands a key press back to the widget when the page did not handle it
// (nor prevented it). The other keys belong to the page scripts there, which the page's settings
// may switch off; in the engine's viewer, the zoom keys it leaves are the window's.
gboolean on_key_press_unhandled(WebKitWebView* view, GdkEventKey* event, gpointer data) {
  if (!live(data)) return FALSE;
  const BrowserKey key = browser_key(event->keyval, GdkModifierType(event->state));
  switch (key) {
    case BrowserKey::Reload:
      webkit_web_view_reload(view);
      return TRUE;
    case BrowserKey::ReloadFresh:
      webkit_web_view_reload_bypass_cache(view);
      return TRUE;
    case BrowserKey::Print:
      print_later(view);
      return TRUE;
    case BrowserKey::ZoomIn:
    case BrowserKey::ZoomOut:
    case BrowserKey::ZoomReset:
      if (!shows_engine_viewer(view)) return FALSE;
      zoom_step(view, key == BrowserKey::ZoomIn    ? ZoomStep::In
                      : key == BrowserKey::ZoomOut ? ZoomStep::Out
                                                   : ZoomStep::Reset);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

BrowserKey browser_key(guint keyval, GdkModifierType state) {
  const auto held =
      state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK);
  const bool ctrl = held == GDK_CONTROL_MASK;
  // The zoom keys as the layout gives them: "+" is often a shifted key.
  const bool ctrl_any_shift = (held & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
  const bool alt = held == GDK_MOD1_MASK;
  switch (keyval) {
    case GDK_KEY_F5:
      if (held == 0) return BrowserKey::Reload;
      if (ctrl) return BrowserKey::ReloadFresh;
      return BrowserKey::None;
    case GDK_KEY_r:
    case GDK_KEY_R:
      if (ctrl) return BrowserKey::CtrlR;
      if (held == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return BrowserKey::ReloadFresh;
      return BrowserKey::None;
    case GDK_KEY_Left:
      return alt ? BrowserKey::Back : BrowserKey::None;
    case GDK_KEY_Right:
      return alt ? BrowserKey::Forward : BrowserKey::None;
    case GDK_KEY_bracketleft:
      return ctrl ? BrowserKey::Back : BrowserKey::None;
    case GDK_KEY_bracketright:
      return ctrl ? BrowserKey::Forward : BrowserKey::None;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
      return ctrl_any_shift ? BrowserKey::ZoomIn : BrowserKey::None;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return ctrl_any_shift ? BrowserKey::ZoomOut : BrowserKey::None;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return ctrl ? BrowserKey::ZoomReset : BrowserKey::None;
    case GDK_KEY_w:
    case GDK_KEY_W:
      return ctrl ? BrowserKey::Close : BrowserKey::None;
    case GDK_KEY_q:
    case GDK_KEY_Q:
      return ctrl ? BrowserKey::Quit : BrowserKey::None;
    case GDK_KEY_p:
    case GDK_KEY_P:
      return ctrl ? BrowserKey::Print : BrowserKey::None;
    default:
      return BrowserKey::None;
  }
}

void watch_browser_keys(GtkShellWindow& window) {
  WebKitWebView* view = window.view();
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), &window);
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key_press_unhandled), &window);
}

}  // namespace orlo::shell::gtk
