// quit_app and reveal_download.
#include "app/invoke/page_commands.hpp"
#include "app/state.hpp"
#include "shell/app.hpp"

namespace orlo {

uint32_t quit_geometry_flags(const shell::App& app) {
  namespace flags = shell::geometry_flags;
  uint32_t chosen =
      flags::kSize | flags::kPosition | flags::kMaximized | flags::kVisible | flags::kDecorations;
  auto state = app.try_state<MultiWindowState>();
  if (state && !state->app_config.windows.empty() && state->app_config.windows.front().fullscreen)
    chosen |= flags::kFullscreen;
  return chosen;
}

shell::Result<shell::Json> quit_app(shell::App& app) {
  (void)app.save_window_geometry(quit_geometry_flags(app));
  app.exit(0);
  return shell::Json(nullptr);
}

shell::Result<shell::Json> reveal_download(shell::App& app) {
  std::optional<std::string> path;
  if (auto last = app.try_state<LastDownload>()) {
    std::lock_guard lock(last->lock);
    path = last->path;
  }
  if (!path) return shell::Error("No finished download to show");
  if (auto revealed = app.opener().reveal_in_folder(*path); !revealed) return revealed.error();
  return shell::Json(nullptr);
}

}  // namespace orlo
