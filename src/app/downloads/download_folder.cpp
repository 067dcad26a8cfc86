/*
 * Reads the download folder from the stored multi-window state's configuration through
 * configured_download_dir, or errors when that state is absent.
 */
#include "app/downloads/download_folder.hpp"

#include "app/state.hpp"
#include "shell/app.hpp"
#include "util/download_dir.hpp"

namespace orlo {

shell::Result<std::string> resolve_download_dir(const shell::App& app) {
  auto state = app.try_state<MultiWindowState>();
  if (!state) return shell::Error("Missing app download configuration");
  return configured_download_dir(state->app_config.download_dir);
}

}  // namespace orlo
