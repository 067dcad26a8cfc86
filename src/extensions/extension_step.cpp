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
  size_t adds_pending = 0;
  bool add_failed = false;
};

void count_down_extension_adds(const ExtensionHostHandle& host,
                               const std::shared_ptr<AddCounter>& counter, bool ok) {
  if (!ok) counter->add_failed = true;
  const size_t before = counter->adds_pending;
  if (counter->adds_pending > 0) --counter->adds_pending;
  // A failed add keeps every extension of the profile: nothing is pruned in this run.
  if (before <= 1) open_extension_pages(host, !counter->add_failed);
}

void on_extension_added(const ExtensionHostHandle& host, const std::shared_ptr<AddCounter>& counter,
                        const std::string& folder, const shell::Result<std::string>& added) {
  if (added && !added->empty()) {
    record_extension_id(folder, *added);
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

shell::Status start_extension_step(shell::App& app, const OrloConfig& config,
                                   const shell::WindowHandle& window,
                                   const std::optional<std::string>& deferred_url,
                                   const std::vector<std::string>& args) {
  if (!config.extensions_dir || config.windows.empty()) return shell::ok();
  auto page_opened = std::make_shared<std::atomic<bool>>(!deferred_url.has_value());
  if (deferred_url) extension_wait_thread(app, window, *deferred_url, page_opened);
  if (auto folder = find_extension_settings_arg(args)) offer_pending_settings_request(*folder);

  std::weak_ptr<shell::Window> weak_window = window;
  return window->with_native_webview(
      [app = app.handle(), dir = *config.extensions_dir, deferred_url, page_opened,
       incognito = config.windows.front().incognito, weak_window](shell::NativeWebView& view) {
        if (auto w = weak_window.lock())
          install_extensions(app, dir, deferred_url, page_opened, incognito, w, view);
      });
}

void install_extensions(const shell::AppHandle& app, const std::string& extensions_dir,
                        const std::optional<std::string>& deferred_url,
                        const PageOpened& page_opened, bool incognito,
                        const shell::WindowHandle& window, shell::NativeWebView& view) {
  auto profile = view.profile();
  if (!profile) {
    shell::log_line("[Orlo] Failed to reach WebView2 for the extensions: " + profile.error().text);
    return;
  }
  auto host = std::make_shared<ExtensionHost>(
      ExtensionHost{app, extensions_dir, deferred_url, window, &view, page_opened, incognito});
  if (!profile->extensions_enabled) {
    shell::log_line(
        "[Orlo] This WebView2 cannot add extensions: browser extensions are not enabled in its "
        "profile");
    open_extension_pages(host, false);
    return;
  }

  const auto folders = list_extension_folders(extensions_dir);
  auto counter = std::make_shared<AddCounter>(AddCounter{folders.size(), false});
  if (folders.empty()) {
    open_extension_pages(host, true);
    return;
  }
  for (const auto& path : folders) {
    const std::string folder = folder_key(path);
    auto called =
        view.add_browser_extension(path, [host, counter, folder](shell::Result<std::string> added) {
          on_extension_added(host, counter, folder, added);
        });
    if (!called) {
      shell::log_line("[Orlo] Could not add the extension " + folder + ": " + called.error().text);
      count_down_extension_adds(host, counter, false);
    }
  }
}

void open_extension_pages(const ExtensionHostHandle& host, bool with_profile) {
  if (host->deferred_url && !host->page_opened->exchange(true)) {
    if (auto opened = host->view->navigate(*host->deferred_url); !opened)
      shell::log_line("[Orlo] Failed to open the page: " + opened.error().text);
  }

  if (with_profile) {
    shell::NativeWebView* view = host->view;
    // The host keeps the window, and with it the web view, alive until the list arrives.
    auto listed =
        view->list_browser_extensions([host, view](shell::Result<std::vector<std::string>> ids) {
          (void)remove_stale_extensions(*view, ids);
        });
    if (!listed)
      shell::log_line("[Orlo] Failed to list the profile's extensions: " + listed.error().text);
  }

  mark_extensions_ready();
  if (auto pending = take_pending_settings_request()) show_extension_page(*host->app, *pending);

  open_settings_pages(host);
}

shell::Status remove_stale_extensions(shell::NativeWebView& view,
                                      const shell::Result<std::vector<std::string>>& listed) {
  if (!listed) return listed.error();
  std::vector<std::string> kept;
  for (const auto& [folder, id] : extension_ids_copy()) kept.push_back(id);
  for (const auto& id : *listed) {
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    auto called = view.remove_browser_extension(
        id, [id](shell::Status removed) { on_extension_removed(id, removed); });
    if (!called) return called;
  }
  return shell::ok();
}

void extension_wait_thread(shell::App& app, const shell::WindowHandle& window,
                           const std::string& deferred_url, const PageOpened& page_opened) {
  app.spawn_task_after(kExtensionWait, [window, deferred_url, page_opened] {
    if (page_opened->exchange(true)) return;
    shell::log_line("[Orlo] Extensions are still loading; opening the page without them");
    if (auto opened = window->navigate(deferred_url); !opened)
      shell::log_line("[Orlo] Failed to open the page: " + opened.error().text);
  });
}

}  // namespace orlo
