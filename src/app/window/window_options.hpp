// The window options every window takes from the first configured window: title, size rules
// and the name of the web view's profile folder.
#pragma once

#include <optional>
#include <string>

#include "lib/config.hpp"
#include "shell/types.hpp"

namespace orlo {

// `title`; else the product name; else empty. An empty `title` stays empty.
std::string window_title(const WindowConfig& window, const ShellConfig& shell_config);

// The logical inner size: the configured size kept inside the monitor's work area (physical
// pixels), with 40 physical pixels per unit of scale left free below.
shell::Size inner_size_for(const WindowConfig& window,
                           const std::optional<shell::Monitor>& monitor);

// The minimum inner size, unscaled; none when neither minimum is set.
std::optional<shell::Size> minimum_size_for(const WindowConfig& window);

// The profile folder's name: the identifier when the identity is overridden, else the product
// name, else "orlo".
std::string data_folder_name(const OrloConfig& config, const ShellConfig& shell_config);

}  // namespace orlo
