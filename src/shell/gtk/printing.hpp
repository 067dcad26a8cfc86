// The page's print() opens the system's print dialog.
#pragma once

namespace orlo::shell::gtk {

class GtkShellWindow;

void watch_printing(GtkShellWindow& window);

}  // namespace orlo::shell::gtk
