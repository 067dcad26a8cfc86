// The keys a browser's web view has built in: F5, Ctrl+F5 and Ctrl+Shift+R reload the page
// and Ctrl+P opens the print dialog when the page leaves them alone. Where the page scripts, which
// carry the program's other keys, are not in the document on show, the window takes those keys
// before the document sees them:
// - the program's own pages in place of a page that could not be shown or stopped working
//   (GtkNativeWebView::show_error_page): the reload keys and Ctrl+R load the page's address
//   again, and Ctrl+Q quits;
// - the engine's own viewer (of PDF documents): back, forward, reload, close and quit;
// - a page whose scripts may not quit the program (another site's, such as a sign-in
//   provider's): Ctrl+Q quits.
#pragma once

#include <gdk/gdk.h>

namespace orlo::shell::gtk {

class GtkShellWindow;

enum class BrowserKey {
  None,
  Back,
  Forward,
  Reload,
  ReloadFresh,
  CtrlR,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Close,
  Quit,
  Print
};

// What a key press asks of the browser, by its key and the modifiers held.
BrowserKey browser_key(guint keyval, GdkModifierType state);

void watch_browser_keys(GtkShellWindow& window);

}  // namespace orlo::shell::gtk
