// The web view's signals, turned into the shell's events and handler calls.
#pragma once

#include <string>

#include "shell/window.hpp"

namespace orlo::shell::gtk {

class GtkShellWindow;

void connect_view_signals(GtkShellWindow& window);
// For a view made for a page's window.open: shows the window on ready-to-show, with the
// geometry the page asked for.
void watch_ready_to_show(GtkShellWindow& window);
// The address a description starts at.
std::string start_address(const WindowDescription& description);

}  // namespace orlo::shell::gtk
