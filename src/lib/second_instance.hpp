// What a second start of the program does in the running one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "extensions/extension_folders.hpp"
#include "shell/app.hpp"

namespace orlo {

// An extension page request first; else a further window when those are on, unless the main
// window is hidden with no tray icon shown to bring it back; else the main window is brought
// forward.
void on_second_instance(const MainWindowShown& main_window_shown, bool multi_window,
                        shell::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace orlo
