// The application's download folder, where both kinds of download save their files.
#pragma once

#include <string>

#include "shell/result.hpp"

namespace orlo::shell {
class App;
}

namespace orlo {

// The folder the stored configuration names (its `download_dir`), created if missing; an error
// when the configuration is not stored yet.
shell::Result<std::string> resolve_download_dir(const shell::App& app);

}  // namespace orlo
