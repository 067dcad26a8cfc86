#include "shell/gtk/browser_keys.hpp"

#include <gdk/gdkkeysyms.h>
#include <webkit2/webkit2.h>

#include "shell/acl/authority.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/native_webview.hpp"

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

// Before the page: the program's own pages take their keys themselves, and Ctrl+Q quits from
// every page, also from one whose scripts may not quit.
gboolean on_key_press(WebKitWebView* view, GdkEventKey* event, gpointer data) {
  GtkShellWindow* window = live(data);
  if (!window) return FALSE;
  const BrowserKey key = browser_key(event->keyval, GdkModifierType(event->state));
  const auto& address = window->native().error_page_address();
  if (!address) {
    if (key != BrowserKey::Quit || page_scripts_may_quit(view, *window)) return FALSE;
    window->app().request_quit(QuitFrom::User);
    return TRUE;
  }
  switch (key) {
    case BrowserKey::None:
    case BrowserKey::Print:
      return FALSE;
    case BrowserKey::Quit:
      window->app().request_quit(QuitFrom::User);
      return TRUE;
    case BrowserKey::Reload:
    case BrowserKey::ReloadFresh:
    case BrowserKey::CtrlR:
      window->native().reload_asked_on_error_page();
      return TRUE;
  }
  return FALSE;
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

// After the page: WebKit hands a key press back to the widget when the page did not handle it
// (nor prevented it). Ctrl+R and Ctrl+Q belong to the page scripts there, which the page's
// settings may switch off.
gboolean on_key_press_unhandled(WebKitWebView* view, GdkEventKey* event, gpointer data) {
  if (!live(data)) return FALSE;
  switch (browser_key(event->keyval, GdkModifierType(event->state))) {
    case BrowserKey::Reload:
      webkit_web_view_reload(view);
      return TRUE;
    case BrowserKey::ReloadFresh:
      webkit_web_view_reload_bypass_cache(view);
      return TRUE;
    case BrowserKey::Print:
      print_later(view);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

BrowserKey browser_key(guint keyval, GdkModifierType state) {
  const auto held =
      state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK);
  switch (keyval) {
    case GDK_KEY_F5:
      if (held == 0) return BrowserKey::Reload;
      if (held == GDK_CONTROL_MASK) return BrowserKey::ReloadFresh;
      return BrowserKey::None;
    case GDK_KEY_r:
    case GDK_KEY_R:
      if (held == GDK_CONTROL_MASK) return BrowserKey::CtrlR;
      if (held == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return BrowserKey::ReloadFresh;
      return BrowserKey::None;
    case GDK_KEY_q:
    case GDK_KEY_Q:
      return held == GDK_CONTROL_MASK ? BrowserKey::Quit : BrowserKey::None;
    case GDK_KEY_p:
    case GDK_KEY_P:
      return held == GDK_CONTROL_MASK ? BrowserKey::Print : BrowserKey::None;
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
