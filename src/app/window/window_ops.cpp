/*
 * Shows, hides and toggles windows through the app's window list. A window is given its icon again
 * each time it is shown, and failures of single operations are ignored.
 */
#include "app/window/window_ops.hpp"

#include "app/window/labels.hpp"
#include "app/window/window_icon.hpp"

namespace orlo {

void reveal_window(shell::App& app, const shell::WindowHandle& window) {
  // A failed visibility query counts as visible, so nothing is done.
  if (window->is_visible().value_or(true)) return;
  (void)window->show();
  reapply_window_icon(app, window);
  (void)window->focus();
}

void hide_all_windows(shell::App& app) {
  for (const auto& window : app.list_windows()) (void)window->hide();
}

void show_all_windows(shell::App& app) {
  const auto windows = app.list_windows();
  for (const auto& window : windows) {
    (void)window->unminimize();
    (void)window->show();
    reapply_window_icon(app, window);
  }
  // Focus is given only after every window is shown.
  if (windows.empty()) return;
  shell::WindowHandle target = windows.front();
  // The last window labelled as main wins; if none has that label, the first listed window keeps
  // the focus.
  for (const auto& window : windows)
    if (window->label() == kMainWindowLabel) target = window;
  (void)target->focus();
}

void toggle_all_windows(shell::App& app) {
  for (const auto& window : app.list_windows()) {
    // Unknown states count as hidden and not minimised. For example, one visible, unminimised
    // window among hidden ones hides them all.
    if (window->is_visible().value_or(false) && !window->is_minimized().value_or(false)) {
      hide_all_windows(app);
      return;
    }
  }
  show_all_windows(app);
}

}  // namespace orlo
