// What a second start of the program does in the running one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "shell/app.hpp"

namespace orlo {

inline constexpr const char* kExtensionSettingsArg = "--extension-settings=";

// The value of the first argument that begins with "--extension-settings="; an empty value
// is no request.
std::optional<std::string> find_extension_settings_arg(const std::vector<std::string>& args);

// An extension page request first; else a further window when those are on; else the main
// window is brought forward.
void on_second_instance(const MainWindowShown& main_window_shown, bool multi_window,
                        shell::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace orlo
