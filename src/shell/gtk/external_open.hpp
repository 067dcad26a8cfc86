// Addresses the engine cannot show (mailto:, tel:, zoommtg:, ...) go to the application the
// system names for their scheme. The user's own click on a link of the site's own page opens
// it at once; anything else (a script, a frame of another site) first asks "Open <application>?",
// at most one such question at a time per window.
#pragma once

#include <webkit2/webkit2.h>

namespace orlo::shell::gtk {

class GtkShellWindow;

// Takes over the navigation to `uri` (the decision is ignored: the page stays).
void hand_to_application(GtkShellWindow& window, WebKitNavigationAction* action, const char* uri);

}  // namespace orlo::shell::gtk
