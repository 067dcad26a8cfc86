#include "shell/gtk/print_keys.hpp"

#include <gdk/gdkkeysyms.h>

#include "shell/gtk/gtk_window.hpp"

namespace orlo::shell::gtk {

namespace {

// The page's own print(), from a world of the program's where page scripts cannot replace it:
// the page gets beforeprint and afterprint, and the system's print dialog opens.
constexpr const char* kPrintScript = "print()";
constexpr const char* kPrintWorld = "orlo-print";

// Connected after the window's own handling: the web view has had the key first, and the page
// either prevented it (the event stops there) or left it, in which case it comes back here.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  if (window->destroyed() || !window->view()) return FALSE;
  const GdkModifierType modifiers = GdkModifierType(
      event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK));
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (modifiers != GDK_CONTROL_MASK || key != GDK_KEY_p) return FALSE;
  webkit_web_view_evaluate_javascript(window->view(), kPrintScript, -1, kPrintWorld, nullptr,
                                      nullptr, nullptr, nullptr);
  return TRUE;
}

}  // namespace

void watch_print_key(GtkShellWindow& window) {
  g_signal_connect_after(window.native_window(), "key-press-event", G_CALLBACK(on_key_press),
                         &window);
}

}  // namespace orlo::shell::gtk
