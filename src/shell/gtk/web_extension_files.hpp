// Puts the web-process extension, compiled into the program, where WebKit can load it.
#pragma once

#include <string>

#include "shell/result.hpp"

namespace orlo::shell::gtk {

// The folder holding the extension library: a per-user cache folder named by the library's
// content, written once (temporary file and rename) and reused afterwards.
Result<std::string> web_extension_directory();

}  // namespace orlo::shell::gtk
