// The extensions folder. The configuration document has no key for it: the build names it
// (empty for none), and "~" or "~/rest" is resolved against the home folder at start.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo {

// The folder the build's text names, or none when the text is empty or cannot be resolved
// (the reason is written to the log, and the program runs without extensions).
std::optional<std::string> built_extensions_dir(
    std::string_view text, const std::function<shell::Result<std::string>()>& home);

}  // namespace orlo
