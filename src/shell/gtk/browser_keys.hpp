// The keys a browser's web view has built in: F5, Ctrl+F5 and Ctrl+Shift+R reload the page
// and Ctrl+P opens the print dialog when the page leaves them alone. On the program's own pages in
// place of a page that could not be shown or stopped working (GtkNativeWebView::show_error_page)
// the reload keys and Ctrl+R load the page's address again and Ctrl+Q quits, before the page itself
// sees the keys. On a page whose scripts may not quit the program (another site's, such as a
// sign-in provider's), Ctrl+Q quits before the page sees it.
#pragma once

#include <gdk/gdk.h>

namespace orlo::shell::gtk {

class GtkShellWindow;

enum class BrowserKey { None, Reload, ReloadFresh, CtrlR, Quit, Print };

// What a key press asks of the browser, by its key and the modifiers held.
BrowserKey browser_key(guint keyval, GdkModifierType state);

void watch_browser_keys(GtkShellWindow& window);

}  // namespace orlo::shell::gtk
