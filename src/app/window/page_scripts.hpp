// The scripts every page receives at document creation, in injection order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/config.hpp"
#include "shell/window.hpp"

namespace orlo {

// The name under which a user's extra script may expect the shell's global API.
inline constexpr const char* kShellGlobalApiName = "shell_global_api";

// "window.orloConfig = {...}; window.orloNativeDownloads = true;" for the first configured
// window; "site_styles" is forced on without an extensions folder, and pop-ups get
// "page_popup".
std::string configuration_line(const OrloConfig& config, bool popup);

// The line that hands `__ORLO_NATIVE__` to an extra script under the shell's global name, when
// the extra script names it or the window shows local pages.
std::optional<std::string> alias_line(const WindowConfig& window, const std::string& extra_script);

// Every page script in injection order; scripts missing from this build are left out.
std::vector<shell::UserScript> page_scripts(const OrloConfig& config,
                                            const std::string& config_line);

}  // namespace orlo
