// The UI-process side of the command channel: calls stamped by the web-process extension
// arrive as user messages on the web view and are answered exactly once.
#pragma once

#include <webkit2/webkit2.h>

namespace orlo::shell::gtk {

class GtkShellWindow;

// Connects the view's user-message signal to the window's application.
void connect_channel(GtkShellWindow& window, WebKitWebView* view);

}  // namespace orlo::shell::gtk
