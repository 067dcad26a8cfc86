// Ctrl+P prints the page, as in a browser, when the page leaves the key alone.
#pragma once

namespace orlo::shell::gtk {

class GtkShellWindow;

void watch_print_key(GtkShellWindow& window);

}  // namespace orlo::shell::gtk
