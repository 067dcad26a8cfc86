// What extensions ask of the program through the shell's extension runtime: their options
// page shown, and an address opened as a tab (`tabs.create`): the extension's own pages in the
// extension page window, the site's in a further window where the configuration allows more
// than one; nothing else.
#pragma once

#include "shell/app.hpp"

namespace orlo {

void install_extension_requests(shell::App& app);

}  // namespace orlo
