// quit_app and reveal_download.
#include "app/invoke/page_commands.hpp"
#include "app/state.hpp"
#include "app/window/lifecycle.hpp"
#include "shell/app.hpp"

namespace orlo {

namespace {

bool first_window_fullscreen(const shell::App& app) {
  // Missing state, or no configured window, counts as not full screen.
  auto state = app.try_state<MultiWindowState>();
  return state && !state->app_config.windows.empty() &&
         state->app_config.windows.front().fullscreen;
}

}  // namespace

uint32_t quit_geometry_flags(const shell::App& app) {
  // Forwards to the overload taking a bool, passing whether the first configured window is full
  // screen.
  return quit_geometry_flags(first_window_fullscreen(app));
}

shell::Result<shell::Json> quit_app(shell::App& app) {
  quit_program(app, first_window_fullscreen(app));
  return shell::Json(nullptr);
}

shell::Result<shell::Json> reveal_download(shell::App& app) {
  std::optional<std::string> path;
  if (auto last = app.try_state<LastDownload>()) {
    // The path is copied out under the record's lock, so the reveal itself runs without holding
    // it.
    std::lock_guard lock(last->lock);
    path = last->path;
  }
  if (!path) return shell::Error("No finished download to show");
  if (auto revealed = app.opener().reveal_in_folder(*path); !revealed) return revealed.error();
  return shell::Json(nullptr);
}

}  // namespace orlo
