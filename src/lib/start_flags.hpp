// What the run sequence derives once from the application configuration and hands to its
// hooks and plug-ins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/navigation/internal_address.hpp"
#include "lib/config.hpp"
#include "shell/result.hpp"
#include "shell/services.hpp"

namespace orlo {

struct StartFlags {
  bool hide_on_close = false;
  bool last_address = false;  // restores_last_url of the first window
  SiteRule site;              // the first window's address and internal-address pattern
  std::string activation_shortcut;
  bool fullscreen = false;
  bool tray_on = false;
  bool start_hidden = false;  // start to tray, and only when the tray is on
  bool multi_window = false;
  bool multi_instance = false;
};

// From the first window and the tray switch; fails when no window is configured.
shell::Result<StartFlags> derive_start_flags(const OrloConfig& config);

// The geometry aspects the window-geometry store can keep.
namespace geometry_flags {
inline constexpr uint32_t kSize = 1;
inline constexpr uint32_t kPosition = 2;
inline constexpr uint32_t kMaximized = 4;
inline constexpr uint32_t kVisible = 8;
inline constexpr uint32_t kDecorations = 16;
inline constexpr uint32_t kFullscreen = 32;
}  // namespace geometry_flags

// Every window keeps its geometry across runs except pop-ups ("orlo-popup-" and a number).
bool stores_window_geometry(std::string_view label);

// Full-screen windows keep only their full-screen state; others keep size, position,
// maximised state and decorations, but never their visibility.
shell::GeometryStoreSettings geometry_store_settings(bool fullscreen);

}  // namespace orlo
