#include "shell/gtk/x11_window.hpp"

#include <gdk/gdkx.h>

namespace orlo::shell::gtk {

uintptr_t x11_window_id(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return 0;
  return static_cast<uintptr_t>(GDK_WINDOW_XID(window));
}

}  // namespace orlo::shell::gtk
