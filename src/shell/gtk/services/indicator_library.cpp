/*
 * Looks up the tray's indicator functions at run time in a shared library and keeps one result for
 * the whole process. load_indicator_library returns the first error, whether from opening the
 * library or from a symbol that will not bind. indicator_library runs it once, as a static local,
 * and every caller gets that same stored result.
 */
#include "shell/gtk/services/indicator_library.hpp"

#include "shell/dynamic_library.hpp"

namespace orlo::shell::gtk {

Result<IndicatorLibrary> load_indicator_library(const std::string& soname) {
  const DynamicLibrary library = TRY(DynamicLibrary::open(soname));
  IndicatorLibrary indicator{};
  TRY(library.bind(indicator.indicator_new, "app_indicator_new"));
  TRY(library.bind(indicator.set_status, "app_indicator_set_status"));
  TRY(library.bind(indicator.set_title, "app_indicator_set_title"));
  TRY(library.bind(indicator.set_icon_theme_path, "app_indicator_set_icon_theme_path"));
  TRY(library.bind(indicator.set_icon_full, "app_indicator_set_icon_full"));
  TRY(library.bind(indicator.set_menu, "app_indicator_set_menu"));
  TRY(library.bind(indicator.set_label, "app_indicator_set_label"));
  return indicator;
}

const Result<IndicatorLibrary>& indicator_library() {
  // The soname of the ABI the header describes.
  static const Result<IndicatorLibrary> loaded =
      load_indicator_library("libayatana-appindicator3.so.1");
  return loaded;
}

}  // namespace orlo::shell::gtk
