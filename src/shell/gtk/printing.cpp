#include "shell/gtk/printing.hpp"

#include "shell/gtk/gtk_window.hpp"

namespace orlo::shell::gtk {

namespace {

// The page's print(): the system's print dialog above the window, with its Print to File.
// The engine sends the page beforeprint and afterprint around the printing itself; a dialog
// closed without printing leaves the page as it was, with neither.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  if (window->destroyed()) return FALSE;
  webkit_print_operation_run_dialog(operation, window->native_window());
  return TRUE;
}

}  // namespace

void watch_printing(GtkShellWindow& window) {
  g_signal_connect(window.view(), "print", G_CALLBACK(on_print), &window);
}

}  // namespace orlo::shell::gtk
