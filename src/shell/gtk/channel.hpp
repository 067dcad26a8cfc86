// The UI-process side of the command channel: calls stamped by the web-process extension
// arrive as user messages on the web view and are answered exactly once.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace orlo::shell::gtk {

class GtkShellWindow;

// Connects the view's user-message signal to the window's application.
void connect_channel(GtkShellWindow& window, WebKitWebView* view);

// The first document-start script: tells the frame's internals object its window's label.
WebKitUserScript* label_script(const std::string& label);

}  // namespace orlo::shell::gtk
