// The languages the program's own texts come in (the tray menu, the pages it shows in place
// of a site's): the shell's rule, by a Windows language id.
#pragma once

#include "shell/ui_language.hpp"

namespace orlo {

using shell::text_language_for;
using shell::TextLanguage;

}  // namespace orlo
