/*
 * Derives a window's title, sizes and profile folder name from its configuration, using the
 * monitor only for the inner size.
 */
#include "app/window/window_options.hpp"

#include <algorithm>
#include <cmath>

namespace orlo {

std::string window_title(const WindowConfig& window, const ShellConfig& shell_config) {
  if (window.title) return *window.title;
  return shell_config.product_name.value_or("");
}

shell::Size inner_size_for(const WindowConfig& window,
                           const std::optional<shell::Monitor>& monitor) {
  // Without a monitor, the configured size is returned unscaled.
  if (!monitor) return {window.width, window.height};
  const double w = monitor->work_width;
  const double h = monitor->work_height;
  const double s = monitor->scale;
  const double reserved = 40.0 * s;
  // A zero-width work area, or one no taller than the reserve, falls back to the configured size
  // divided by the scale.
  if (w == 0 || h <= reserved) return {window.width / s, window.height / s};
  const double room_below = h - reserved;
  // A NaN room (from a NaN work height) keeps the configured height.
  const double height =
      std::isnan(room_below) ? window.height : std::min(window.height, room_below);
  // For example, 1600x1000 on a 1920x1080 work area at scale 1.5: the reserve is 60 and the room
  // 1020, so the result is 1600/1.5 by 1000/1.5, about 1066.7 by 666.7.
  return {std::min(window.width, w) / s, height / s};
}

std::optional<shell::Size> minimum_size_for(const WindowConfig& window) {
  if (window.min_width > 0)
    return shell::Size{window.min_width, window.min_height > 0 ? window.min_height : window.height};
  if (window.min_height > 0) return shell::Size{window.width, window.min_height};
  return std::nullopt;
}

std::string data_folder_name(const OrloConfig& config, const ShellConfig& shell_config) {
  if (config.identity_override) return shell_config.identifier;
  return shell_config.product_name.value_or("orlo");
}

}  // namespace orlo
