// Light and dark theme. GTK 3 keeps the dark preference in the process-wide GtkSettings, so a
// window's theme applies to the whole program (and to the pages' prefers-color-scheme).
#pragma once

#include <optional>

#include "shell/types.hpp"

namespace orlo::shell::gtk {

// None puts the system's preference back.
void apply_theme(std::optional<Theme> theme);
// The theme the system asks for (as it was before the program changed anything).
Theme system_theme();

}  // namespace orlo::shell::gtk
