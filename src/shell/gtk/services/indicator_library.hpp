// The tray's indicator library, opened when the first tray is built rather than with the
// program: with its own dependencies it adds to every start before main(), and many runs
// have no tray.
#pragma once

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "shell/result.hpp"

namespace orlo::shell::gtk {

// The library's functions the tray calls, typed as its header declares them.
struct IndicatorLibrary {
  decltype(&::app_indicator_new) indicator_new;
  decltype(&::app_indicator_set_status) set_status;
  decltype(&::app_indicator_set_title) set_title;
  decltype(&::app_indicator_set_icon_theme_path) set_icon_theme_path;
  decltype(&::app_indicator_set_icon_full) set_icon_full;
  decltype(&::app_indicator_set_menu) set_menu;
  decltype(&::app_indicator_set_label) set_label;
};

// Loads the library of that soname and looks up every function of the table.
Result<IndicatorLibrary> load_indicator_library(const std::string& soname);

// The process's indicator library: loaded by the first caller, blocking it, then kept; a failed
// load is answered again to every later caller. Never call it on the UI thread.
const Result<IndicatorLibrary>& indicator_library();

}  // namespace orlo::shell::gtk
