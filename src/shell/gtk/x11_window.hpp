// The X11 window id of a realised widget. Kept apart: Xlib's headers define macros (Status)
// that clash with the shell's names.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace orlo::shell::gtk {

// 0 when the widget has no X11 window (not realised, or another display server).
uintptr_t x11_window_id(GtkWidget* widget);

// Whether an XEmbed system tray (the notification area of older panels) runs on the default
// screen: the owner of its "_NET_SYSTEM_TRAY_S<n>" selection. False without an X11 display.
bool x11_system_tray_present();

}  // namespace orlo::shell::gtk
