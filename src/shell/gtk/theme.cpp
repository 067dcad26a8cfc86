/*
 * Reads the system's dark-theme preference once, before anything here changes it. It keeps that
 * first reading in a function-local static, so both functions still see the original values after
 * apply_theme has overwritten the process-wide GtkSettings flag.
 */
#include "shell/gtk/theme.hpp"

#include <gtk/gtk.h>

#include <cstring>

#include "shell/gtk/gref.hpp"

namespace orlo::shell::gtk {

namespace {

struct SystemPreference {
  bool prefer_dark = false;
  bool dark_theme_name = false;
};

// Read once, before the program first changes the setting.
const SystemPreference& system_preference() {
  static const SystemPreference preference = [] {
    SystemPreference p;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return p;
    gboolean dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name,
                 nullptr);
    GOwned<gchar> owned_name(name);
    p.prefer_dark = dark;
    // A theme name ending in "-dark" makes system_theme report Dark, but apply_theme only restores
    // the prefer-dark flag, not the name.
    p.dark_theme_name = name && g_str_has_suffix(name, "-dark");
    return p;
  }();
  return preference;
}

}  // namespace

Theme system_theme() {
  const auto& p = system_preference();
  return p.prefer_dark || p.dark_theme_name ? Theme::Dark : Theme::Light;
}

void apply_theme(std::optional<Theme> theme) {
  const auto& system = system_preference();
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // With no theme given, the flag goes back to the system's first reading.
  const bool dark = theme ? *theme == Theme::Dark : system.prefer_dark;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace orlo::shell::gtk
