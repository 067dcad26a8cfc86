// A page's request for a new window (window.open, a target="_blank" link), answered by the
// window's new-window handler.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/types.hpp"
#include "shell/window_features.hpp"

namespace orlo::shell::gtk {

// The view's "create" signal: the related view of the window the handler created, or null
// (window.open then returns null in the page).
GtkWidget* on_create_request(WebKitWebView* view, WebKitNavigationAction* action, gpointer window);

// The work area of the monitor that shows the widget's window (the primary one while it shows
// none), which bounds the size and position a page may ask a pop-up for.
ScreenArea work_area_of(GtkWidget* widget);

// The view a window built for a page's request must be related to, from the request's
// opaque opener; null when it carries none.
WebKitWebView* opener_view(const PopupFeatures& features);

}  // namespace orlo::shell::gtk
