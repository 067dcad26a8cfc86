/*
 * Re-applies icons to a window: first the application's default window icon, then the program
 * icons from a process-wide record. The once_flag in that record makes the first caller do the
 * loading; every later call reuses the result.
 */
#include "app/window/window_icon.hpp"

#include "shell/log.hpp"
#include "shell/paths.hpp"

namespace orlo {

ExeIcons& exe_icons() {
  // A function-local static is created once, even under concurrent first calls, and lives until
  // the process exits.
  static ExeIcons icons;
  return icons;
}

void load_exe_icons(ExeIcons& icons, const shell::App& app) {
  auto exe = shell::current_exe_path();
  if (!exe) {
    shell::log_line("[Orlo] Failed to resolve the app executable for its icon: " +
                    exe.error().text);
    return;
  }
  // The executable path is resolved first, but only the log message uses it.
  const shell::LazyImage& icon = app.default_window_icon();
  if (!icon) {
    shell::log_line("[Orlo] Failed to extract the app icon from " + *exe + ".");
    return;
  }
  icons.large = icon;
  icons.loaded = true;
}

void reapply_window_icon(shell::App& app, const shell::WindowHandle& window) {
  reapply_window_icon(app, window, exe_icons());
}

void reapply_window_icon(shell::App& app, const shell::WindowHandle& window, ExeIcons& icons) {
  if (const shell::LazyImage& icon = app.default_window_icon()) {
    if (auto status = window->set_icon(icon); !status)
      shell::log_line("[Orlo] Failed to re-apply the window icon: " + status.error().text);
  }
  // A failed load leaves loaded false for good, because call_once does not run its function again.
  std::call_once(icons.once, [&] { load_exe_icons(icons, app); });
  if (!icons.loaded) return;
  // Without a native handle, only the default icon set above stays applied.
  if (auto handle = window->native_handle(); !handle) {
    shell::log_line("[Orlo] Failed to resolve the window handle for its icon: " +
                    handle.error().text);
    return;
  }
  (void)window->set_icon(icons.large);
  if (icons.small) (void)window->set_icon(icons.small);
}

}  // namespace orlo
