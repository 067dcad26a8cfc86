/*
 * Implements the per-app Downloads store: a lazily built shared HTTP client, the temporaries of
 * unfinished downloads tied to the current owner and the temp marker key, and a counter for notice
 * ids. Also provides the start-up sweep and the shutdown discard of those temporaries.
 */
#include "app/downloads/downloads.hpp"

#include "app/state.hpp"
#include "shell/app.hpp"
#include "shell/paths.hpp"
#include "shell/temp_marker.hpp"
#include "util/download_dir.hpp"

namespace orlo {

Downloads::Downloads(HttpClient::Options options)
    : options_(options), temp_files_(current_download_owner(), shell::temp_marker_key()) {}

shell::Result<std::shared_ptr<HttpClient>> Downloads::client() {
  // call_once runs the build once even with concurrent first callers; all of them then read the
  // same stored result.
  std::call_once(built_, [this] {
    auto client = HttpClient::build(options_);
    if (client)
      client_.emplace(std::move(client));
    else
      client_.emplace(shell::Error("Failed to build download HTTP client: " + client.error().text));
  });
  return *client_;
}

std::shared_ptr<Downloads> downloads_of(shell::App& app) {
  if (auto downloads = app.try_state<Downloads>()) return downloads;
  app.manage(std::make_shared<Downloads>());  // a concurrent first caller may have won
  return app.try_state<Downloads>();
}

void end_downloads(shell::App& app) {
  if (auto downloads = app.try_state<Downloads>()) downloads->temp_files().discard_all();
}

void remove_leftover_downloads(shell::App& app) {
  auto state = app.try_state<MultiWindowState>();
  if (!state) return;
  // The folder is not created for this: where there is none, nothing was left.
  auto folder = download_dir_path(state->app_config.download_dir, kNativePathStyle,
                                  KnownFolders{shell::downloads_dir, shell::home_dir});
  if (!folder) return;
  // The sweep runs on a blocking worker, so its file-system work stays off the calling thread.
  app.runtime().spawn_blocking(
      [folder = *folder] { remove_stale_download_temps(folder, shell::temp_marker_key()); });
}

}  // namespace orlo
