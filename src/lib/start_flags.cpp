/*
 * Derives the start flags from the application configuration, taking every per-window value from
 * the first configured window. It also builds the window-geometry store settings from the
 * fullscreen flag.
 */
#include "lib/start_flags.hpp"

#include "app/window/labels.hpp"

namespace orlo {

shell::Result<StartFlags> derive_start_flags(const OrloConfig& config) {
  if (config.windows.empty())
    return shell::Error("orlo.json must define at least one window configuration",
                        shell::ErrorKind::InvalidData);
  const WindowConfig& first = config.windows.front();
  StartFlags flags;
  flags.hide_on_close = first.hide_on_close;
  flags.last_address = restores_last_url(first);
  flags.site = SiteRule{first.url, first.internal_url_regex};
  flags.activation_shortcut = first.activation_shortcut;
  flags.fullscreen = first.fullscreen;
  flags.tray_on = config.system_tray.linux;  // this platform's member
  // start_to_tray counts only with the tray on: start_to_tray true with tray_on false gives
  // start_hidden false.
  flags.start_hidden = first.start_to_tray && flags.tray_on;
  flags.multi_window = config.multi_window;
  flags.multi_instance = config.multi_instance;
  return flags;
}

bool stores_window_geometry(std::string_view label) {
  return !label.starts_with(kPopupLabelPrefix);
}

shell::GeometryStoreSettings geometry_store_settings(bool fullscreen) {
  using namespace geometry_flags;
  shell::GeometryStoreSettings settings;
  settings.label_filter = [](const std::string& label) { return stores_window_geometry(label); };
  // Example: fullscreen gives 32 alone; otherwise 1|2|4|16 = 23. kVisible (8) is in neither.
  settings.state_flags = fullscreen ? kFullscreen : (kSize | kPosition | kMaximized | kDecorations);
  return settings;
}

}  // namespace orlo
