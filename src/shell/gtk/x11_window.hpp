// The X11 window id of a realised widget. Kept apart: Xlib's headers define macros (Status)
// that clash with the shell's names.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace orlo::shell::gtk {

// 0 when the widget has no X11 window (not realised, or another display server).
uintptr_t x11_window_id(GtkWidget* widget);

}  // namespace orlo::shell::gtk
