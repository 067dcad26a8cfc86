// Grants pages of the configured web origins the program's command permissions.
#pragma once

#include <string>
#include <vector>

#include "lib/config.hpp"
#include "shell/app.hpp"

namespace orlo {

// One URL-pattern text per distinct origin of the "web" windows, in order.
shell::Result<std::vector<std::string>> remote_origin_patterns(const OrloConfig& config);
// Adds the capability "orlo-configured-origins" when there is at least one pattern.
shell::Status add_configured_origins(shell::App& app, const OrloConfig& config);

}  // namespace orlo
