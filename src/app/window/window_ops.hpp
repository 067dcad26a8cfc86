// Showing, hiding and toggling the application's windows, as the tray, the activation shortcut
// and a second start ask for it. Failures of single window operations are ignored.
#pragma once

#include "shell/app.hpp"

namespace orlo {

// Shows, re-applies the icon and focuses a window that is not visible (a window whose
// visibility is unknown counts as visible).
void reveal_window(shell::App& app, const shell::WindowHandle& window);

void hide_all_windows(shell::App& app);
// Restores and shows every window, then focuses "orlo" (or the first window).
void show_all_windows(shell::App& app);
// Hides all when some window is visible and not minimised, else shows all.
void toggle_all_windows(shell::App& app);

}  // namespace orlo
