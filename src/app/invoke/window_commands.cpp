// update_theme_mode and set_zoom.
#include <algorithm>

#include "app/invoke/page_commands.hpp"
#include "shell/app.hpp"

namespace orlo {

// Only the exact text "dark" gives the dark theme; "Dark", "system" or an empty mode all give
// Light.
shell::Theme theme_for_mode(std::string_view mode) {
  return mode == "dark" ? shell::Theme::Dark : shell::Theme::Light;
}

void update_theme_mode(shell::App& app, std::string_view mode) {
  const shell::Theme theme = theme_for_mode(mode);
  // A window that fails to take the theme is skipped, so the other windows still change.
  for (const auto& window : app.list_windows()) (void)window->set_theme(theme);
}

// Percent to factor, held between 0.3 and 2.0: 150 gives 1.5, 500 gives 2.0, 10 gives 0.3.
double zoom_factor(double percent) { return std::clamp(percent / 100.0, 0.3, 2.0); }

shell::Result<shell::Json> set_zoom(shell::Window& window, double percent) {
  if (auto set = window.set_zoom(zoom_factor(percent)); !set)
    return shell::Error("Failed to set zoom: " + set.error().text);
  return shell::Json(nullptr);
}

}  // namespace orlo
