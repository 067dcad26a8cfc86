// Links and forms the user sends from a page, offered to the window's user-navigation handler
// before the engine follows them.
#pragma once

#include <webkit2/webkit2.h>

namespace orlo::shell::gtk {

class GtkShellWindow;

// True when the handler took the navigation elsewhere and the engine must drop it.
bool hand_user_navigation(GtkShellWindow& window, WebKitPolicyDecisionType type,
                          WebKitNavigationAction* action);

}  // namespace orlo::shell::gtk
