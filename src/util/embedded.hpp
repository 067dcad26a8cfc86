// Documents, scripts and assets compiled into the program at build time.
#pragma once

#include <optional>
#include <string_view>

namespace orlo::embedded {

// The application configuration "orlo.json" (or the file the build names instead).
std::string_view app_config_json();
// The extensions folder the build names next to that configuration; empty for none.
std::string_view app_extensions_dir();
// The shell configuration document.
std::string_view shell_config_json();
// The capability document "orlo-capability".
std::string_view capability_json();
// A page script by its name ("link_policy", "event", ...), when this build has it.
std::optional<std::string_view> page_script(std::string_view name);
// A file of the assets folder by its stem ("cli", "icon_256", ...), when this build has it.
std::optional<std::string_view> asset_file(std::string_view stem);

}  // namespace orlo::embedded
