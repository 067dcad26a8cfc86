/*
 * Loads the extensions folder into the main window's profile and opens the held-back start address
 * afterwards. `start_extension_step` arms the fallback task, offers an early settings request and
 * hands `install_extensions` to the web view. That function starts one add per folder, and each
 * completion counts down a shared `AddCounter`; the last one calls `open_extension_pages`, which
 * opens the address, prunes the profile, marks the state ready, serves a pending page request and
 * opens the settings pages. The `page_opened` flag, shared by the fallback task and the UI path,
 * lets only the first of them open the address.
 */
#include "extensions/extension_step.hpp"

#include <algorithm>

#include "extensions/extension_folders.hpp"
#include "extensions/extension_state.hpp"
#include "extensions/page_window.hpp"
#include "extensions/settings_pages.hpp"
#include "shell/log.hpp"

namespace orlo {

namespace {

// One per run of `install_extensions`, shared by its completions.
struct AddCounter {
  // Starts at the number of folders; each completion or failed call takes one off.
  size_t adds_pending = 0;
  // Sticky: one failure among all the adds turns pruning off for the whole run.
  bool add_failed = false;
};

void count_down_extension_adds(const ExtensionHostHandle& host,
                               const std::shared_ptr<AddCounter>& counter, bool ok) {
  if (!ok) counter->add_failed = true;
  // With three folders, completions see `before` as 3, 2 and 1; only the third opens the pages,
  // with `add_failed` already updated by then.
  const size_t before = counter->adds_pending;
  if (counter->adds_pending > 0) --counter->adds_pending;
  // A failed add keeps every extension of the profile: nothing is pruned in this run.
  if (before <= 1) open_extension_pages(host, !counter->add_failed);
}

void on_extension_added(const ExtensionHostHandle& host, const std::shared_ptr<AddCounter>& counter,
                        const std::string& folder, const shell::Result<std::string>& added) {
  // An add that succeeds with an empty id counts as a failure, so no empty id is ever recorded.
  if (added && !added->empty()) {
    host->state->record_id(folder, *added);
    count_down_extension_adds(host, counter, true);
    return;
  }
  const std::string error = added ? "the extension came back without an id" : added.error().text;
  shell::log_line("[Orlo] Could not add the extension " + folder + ": " + error);
  count_down_extension_adds(host, counter, false);
}

void on_extension_removed(const std::string& id, const shell::Status& removed) {
  if (!removed)
    shell::log_line("[Orlo] Could not remove the extension " + id + ": " + removed.error().text);
}

}  // namespace

shell::Status ExtensionHost::with_view(std::function<void(shell::NativeWebView&)> step) const {
  auto main = window.lock();
  if (!main) return shell::Error("the main window is gone");
  return main->with_native_webview(std::move(step));
}

shell::Status start_extension_step(shell::App& app, const OrloConfig& config,
                                   const shell::WindowHandle& window,
                                   const std::optional<std::string>& deferred_url,
                                   const std::vector<std::string>& args) {
  auto state = extension_state(app);
  // Returns success so the builder goes on without extensions when the feature is not prepared.
  if (!state || !config.extensions_dir || config.windows.empty()) return shell::ok();
  // Starts set when no address is held back, so neither the fallback nor the adds navigate
  // anywhere.
  auto page_opened = std::make_shared<std::atomic<bool>>(!deferred_url.has_value());
  if (deferred_url) extension_wait_thread(app, window, *deferred_url, page_opened);
  // Offered, not replaced, so a request already stored stays.
  if (auto folder = find_extension_settings_arg(args)) state->offer_pending_request(*folder);

  auto host = std::make_shared<ExtensionHost>(
      ExtensionHost{app.handle(), state, *config.extensions_dir, deferred_url, window, page_opened,
                    config.windows.front().incognito});
  // The outcome of handing `install_extensions` to the web view is the step's result.
  return window->with_native_webview(
      [host](shell::NativeWebView& view) { install_extensions(host, view); });
}

void install_extensions(const ExtensionHostHandle& host, shell::NativeWebView& view) {
  auto profile = view.profile();
  // Returns without opening pages: the held-back address then opens only through the fallback, and
  // the state is not marked ready here.
  if (!profile) {
    shell::log_line("[Orlo] Failed to reach WebView2 for the extensions: " + profile.error().text);
    return;
  }
  if (!profile->extensions_enabled) {
    shell::log_line(
        "[Orlo] This WebView2 cannot add extensions: browser extensions are not enabled in its "
        "profile");
    // Pages still open, but without pruning, since this profile was not loaded.
    open_extension_pages(host, false);
    return;
  }

  const auto folders = list_extension_folders(host->extensions_dir);
  // Sized before any add starts, so completions cannot reach zero while calls are still being
  // made.
  auto counter = std::make_shared<AddCounter>(AddCounter{folders.size(), false});
  if (folders.empty()) {
    // No folders means nothing to wait for; pruning then removes every listed extension whose id
    // was not recorded.
    open_extension_pages(host, true);
    return;
  }
  for (const auto& path : folders) {
    const std::string folder = folder_key(path);
    auto called =
        view.add_browser_extension(path, [host, counter, folder](shell::Result<std::string> added) {
          on_extension_added(host, counter, folder, added);
        });
    // When the add call itself fails, it is counted down here as a failure.
    if (!called) {
      shell::log_line("[Orlo] Could not add the extension " + folder + ": " + called.error().text);
      count_down_extension_adds(host, counter, false);
    }
  }
}

void open_extension_pages(const ExtensionHostHandle& host, bool with_profile) {
  // The exchange claims the address, so the fallback finds the flag set and does nothing.
  if (host->deferred_url && !host->page_opened->exchange(true)) {
    auto opened = host->with_view([url = *host->deferred_url](shell::NativeWebView& view) {
      if (auto navigated = view.navigate(url); !navigated)
        shell::log_line("[Orlo] Failed to open the page: " + navigated.error().text);
    });
    if (!opened) shell::log_line("[Orlo] Failed to open the page: " + opened.error().text);
  }

  if (with_profile) {
    // The listing completes later, so its callback goes through `with_view` again rather than
    // keeping the web view it was given.
    auto pruned = host->with_view([host](shell::NativeWebView& view) {
      auto listed =
          view.list_browser_extensions([host](shell::Result<std::vector<std::string>> ids) {
            // The main window may have gone while the list was on its way.
            (void)host->with_view([host, ids](shell::NativeWebView& current) {
              (void)remove_stale_extensions(*host->state, current, ids);
            });
          });
      if (!listed)
        shell::log_line("[Orlo] Failed to list the profile's extensions: " + listed.error().text);
    });
    if (!pruned)
      shell::log_line("[Orlo] Failed to list the profile's extensions: " + pruned.error().text);
  }

  // Ready is set after the navigation and the pruning have been asked for; the pending request is
  // then taken once and shown.
  host->state->mark_ready();
  if (auto pending = host->state->take_pending_request()) show_extension_page(*host->app, *pending);

  open_settings_pages(host);
}

shell::Status remove_stale_extensions(const ExtensionState& state, shell::NativeWebView& view,
                                      const shell::Result<std::vector<std::string>>& listed) {
  // A failed listing removes nothing.
  if (!listed) return listed.error();
  std::vector<std::string> kept;
  // Kept ids are all ids recorded in this run, across every folder.
  for (const auto& [folder, id] : state.ids()) kept.push_back(id);
  for (const auto& id : *listed) {
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    auto called = view.remove_browser_extension(
        id, [id](shell::Status removed) { on_extension_removed(id, removed); });
    // The first failed remove call stops the loop; removals already started go on.
    if (!called) return called;
  }
  return shell::ok();
}

void extension_wait_thread(shell::App& app, const shell::WindowHandle& window,
                           const std::string& deferred_url, const PageOpened& page_opened) {
  std::weak_ptr<shell::Window> weak_window = window;
  app.spawn_task_after(kExtensionWait, [weak_window, deferred_url, page_opened] {
    // Claims the flag; when the adds opened the address first, the task does nothing.
    if (page_opened->exchange(true)) return;
    shell::log_line("[Orlo] Extensions are still loading; opening the page without them");
    auto main = weak_window.lock();
    // Navigates through the window itself, not through a web view step.
    auto opened = main ? main->navigate(deferred_url)
                       : shell::Status(shell::Error("the main window is gone"));
    if (!opened) shell::log_line("[Orlo] Failed to open the page: " + opened.error().text);
  });
}

}  // namespace orlo
