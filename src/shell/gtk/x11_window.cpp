/*
 * Reads X11 details through GDK: a widget's native window id, and whether a system tray owns its
 * selection on the default screen.
 */
#include "shell/gtk/x11_window.hpp"

#include <gdk/gdkx.h>

#include <string>

namespace orlo::shell::gtk {

uintptr_t x11_window_id(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return 0;
  return static_cast<uintptr_t>(GDK_WINDOW_XID(window));
}

bool x11_system_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  // The name is per screen, e.g. screen 0 gives "_NET_SYSTEM_TRAY_S0"; the tray counts as present
  // when some client owns that selection.
  const std::string selection =
      "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
  return XGetSelectionOwner(xdisplay, atom) != None;
}

}  // namespace orlo::shell::gtk
