// The web processes run inside WebKit's bubblewrap sandbox where the machine allows it: they
// see the system's files read-only and none of the user's, bar what they must read.
#pragma once

#include <string>

#include "shell/result.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orlo::shell::gtk {

// Whether bubblewrap and the D-Bus proxy WebKit runs it with are installed and bubblewrap can
// create its namespaces here; the error says why not. Runs bubblewrap once: ask once.
Status check_web_sandbox();

// Turns the sandbox on for the context's web processes, before the first of them starts, and
// lets them read `readable_folder` (the page-channel library's folder).
void sandbox_web_processes(WebKitWebContext* context, const std::string& readable_folder);

}  // namespace orlo::shell::gtk
