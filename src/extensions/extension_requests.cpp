/*
 * Serves two requests that extensions send through the shell: opening an address as a tab, and
 * showing their options page. `open_tab` sorts the address by scheme: a `chrome-extension` page of
 * the asking extension opens in the extension page window under the extension's display name, and
 * an http or https address on the first configured window's origin opens in a new numbered window
 * when `multi_window` is set. Every other address is refused with an error passed to `done`. Both
 * installed callbacks hold the application weakly, so a request arriving as the program ends is
 * dropped (tab) or fails (options page).
 */
#include "extensions/extension_requests.hpp"

#include <string>

#include "app/state.hpp"
#include "app/window/builder.hpp"
#include "app/window/labels.hpp"
#include "extensions/extension_folders.hpp"
#include "extensions/extension_state.hpp"
#include "extensions/page_window.hpp"
#include "shell/url/url.hpp"

namespace orlo {

namespace {

using OpenDone = std::function<void(shell::Result<std::optional<std::string>>)>;

// The display name of the extension with that id, or none when it was not added in this run.
std::optional<std::string> extension_name(shell::App& app, const std::string& id) {
  // Needs the recorded ids, the shared state and a configured extensions folder; without any of
  // them the extension counts as not added.
  auto extensions = extension_state(app);
  auto state = app.try_state<MultiWindowState>();
  if (!extensions || !state || !state->app_config.extensions_dir) return std::nullopt;
  // The map is keyed by folder, so the id is found by a linear scan; the first folder in byte
  // order whose id matches wins.
  for (const auto& [folder, known] : extensions->ids()) {
    if (known != id) continue;
    for (const auto& path : list_extension_folders(*state->app_config.extensions_dir))
      if (folder_key(path) == folder)
        if (auto info = read_extension_info(path)) return info->name;
    // Reached when no listed folder matches or every matching manifest is unreadable: the folder
    // name then stands in as the display name.
    return folder;
  }
  return std::nullopt;
}

// A further window "orlo-N" at the address, shown at once; built on a runtime task.
void open_further_window(shell::App& app, const std::string& address, OpenDone done) {
  // Held weakly so the pending task does not keep the application alive; when it has ended, the
  // task returns without calling `done`.
  std::weak_ptr<shell::App> weak = app.weak_from_this();
  app.spawn_task([weak, address, done] {
    auto app = weak.lock();
    if (!app) return;
    auto state = app->try_state<MultiWindowState>();
    // Stays this error only when the shared state is missing.
    shell::Result<std::optional<std::string>> opened =
        shell::Error("the application state is not stored");
    if (state) {
      // Each further window takes a fresh number from the state, so the label is
      // `kWindowLabelPrefix` followed by that number, e.g. the prefix then "2".
      const std::string label = kWindowLabelPrefix + std::to_string(state->next_window_number());
      auto built =
          build_app_window(*app, state->app_config, state->shell_config,
                           WindowRequest{StartUrl::remote(address), std::nullopt, label, true});
      opened = built ? shell::Result<std::optional<std::string>>(label)
                     : shell::Result<std::optional<std::string>>(built.error());
    }
    // The outcome goes back to the UI thread, so `done` never runs on the task's thread.
    app->post_to_ui_thread([done, opened] { done(opened); });
  });
}

void open_tab(shell::App& app, const std::string& extension_id, const std::string& url,
              OpenDone done) {
  auto address = shell::Url::parse(url);
  if (!address) return done(shell::Error("Invalid url: " + url));
  const std::string scheme = address->scheme();
  if (scheme == "chrome-extension") {
    // Another extension's page would run with that extension's storage and APIs.
    if (address->hostname() != extension_id)
      return done(shell::Error("An extension opens only its own pages, not " + url));
    // The hostname already equals the caller's id here; the lookup fails only when that extension
    // was not added in this run.
    auto name = extension_name(app, address->hostname());
    if (!name) return done(shell::Error("No extension page at " + url));
    open_extension_page_window(app, address->href(), *name, [done](shell::Status shown) {
      if (!shown) return done(shown.error());
      // On success the tab is reported as the extension page window's label.
      done(std::optional<std::string>(kExtensionPageLabel));
    });
    return;
  }
  if (scheme != "http" && scheme != "https")
    return done(shell::Error("Cannot open " + url + " as a tab"));
  auto state = app.try_state<MultiWindowState>();
  std::string site;
  if (state && !state->app_config.windows.empty())
    if (auto configured = shell::Url::parse(state->app_config.windows.front().url))
      site = configured->origin();
  if (site.empty() || address->origin() != site)
    // The system browser takes addresses the user follows, never one a script sends there.
    return done(shell::Error("Cannot open " + url + " outside the program's site"));
  // `state` is non-null here, since `site` is set only when the state exists.
  if (!state->app_config.multi_window)
    return done(shell::Error("Cannot open " + url + ": this program opens no further windows"));
  open_further_window(app, address->href(), done);
}

}  // namespace

void install_extension_requests(shell::App& app) {
  std::weak_ptr<shell::App> weak = app.weak_from_this();
  app.extension_requests.open_tab = [weak](const std::string& extension_id, const std::string& url,
                                           OpenDone done) {
    if (auto a = weak.lock()) open_tab(*a, extension_id, url, std::move(done));
  };
  app.extension_requests.open_options_page = [weak](const std::string& extension_id) {
    auto a = weak.lock();
    if (!a) return shell::Status(shell::Error("the program is ending"));
    return show_options_page(*a, extension_id);
  };
}

}  // namespace orlo
