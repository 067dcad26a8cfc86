// Setting a window's icon again whenever it is shown, revealed or opened as a pop-up: the
// application's default window icon, then the program's own icons.
#pragma once

#include <mutex>
#include <optional>

#include "shell/app.hpp"

namespace orlo {

// The program's own icons, loaded at most once and kept for the life of the process.
struct ExeIcons {
  std::once_flag once;
  bool loaded = false;
  shell::LazyImage large;
  shell::LazyImage small;
};

// The process-wide record.
ExeIcons& exe_icons();

// The one-time loader: the icons compiled into the program (the default window icon).
void load_exe_icons(ExeIcons& icons, const shell::App& app);

void reapply_window_icon(shell::App& app, const shell::WindowHandle& window);
// The same with a given record (tests use their own).
void reapply_window_icon(shell::App& app, const shell::WindowHandle& window, ExeIcons& icons);

}  // namespace orlo
