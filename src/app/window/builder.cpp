/*
 * Builds application windows: it resolves the profile folder and picks the start address, using
 * the saved last address for the main window when enabled. It describes the window from the first
 * window configuration, has the shell build it, then runs the steps that need the native web view.
 * A held-back start address is opened later by the download step or, for the main window, by a
 * stored MainWindowStartStep, and start_url_replaced_at_once tells the shell which applies. Only a
 * failing download or start step fails the build after the window exists; the other native steps
 * only log.
 */
#include "app/window/builder.hpp"

#include <filesystem>

#include "app/downloads/download_handler.hpp"
#include "app/navigation/leaving_links.hpp"
#include "app/recovery/crash_recovery.hpp"
#include "app/recovery/error_pages.hpp"
#include "app/recovery/password_autosave.hpp"
#include "app/window/browser_args.hpp"
#include "app/window/labels.hpp"
#include "app/window/last_url.hpp"
#include "app/window/page_scripts.hpp"
#include "app/window/popup.hpp"
#include "app/window/window_options.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"
#include "shell/single_instance.hpp"
#include "shell/ui_language.hpp"
#include "util/text_language.hpp"

namespace orlo {

namespace fs = std::filesystem;

namespace {

const char* const kNoWindows = "orlo.json must define at least one window configuration";

shell::WindowDescription describe_window(shell::App& app, const OrloConfig& config,
                                         const ShellConfig& shell_config,
                                         const WindowRequest& request, const StartUrl& start,
                                         const std::string& data_folder) {
  // Every window, pop-ups included, takes its settings from the first configuration; callers check
  // that the list is not empty before this runs.
  const WindowConfig& window = config.windows.front();
  // A window is a pop-up exactly when the request carries pop-up features, which also selects the
  // configuration line given to the page scripts.
  const bool popup = request.popup_features.has_value();
  shell::WindowDescription d;
  d.label = request.label;
  d.start_url = start.text;
  d.start_is_app_path = start.kind == StartUrl::Kind::AppPath;

  d.title = window_title(window, shell_config);
  d.visible = request.visible;
  d.user_agent = config.user_agent.linux;  // this platform's member
  d.resizable = window.resizable;
  d.maximized = window.maximize;
  d.inner_size = inner_size_for(window, app.primary_monitor());
  d.always_on_top = window.always_on_top;
  d.incognito = window.incognito;
  d.fullscreen = window.fullscreen;
  d.min_inner_size = minimum_size_for(window);
  d.drag_drop_enabled = false;
  d.new_window_handler = popup_handler(app, config, shell_config);

  d.scripts = page_scripts(config, configuration_line(config, popup));

  // The profile lives in the roaming folder made by ensure_data_folder. The cache goes under the
  // shell's cache folder with the same folder name, and is left unset when no cache folder is
  // found.
  d.data_directory = data_folder;
  if (auto cache = shell::cache_dir())
    d.cache_directory = (fs::path(*cache) / data_folder_name(config, shell_config)).string();
  if (window.dark_mode) d.theme = shell::Theme::Dark;
  d.decorations = !window.hide_window_decorations;

  d.browser_args = browser_arguments(window, config.proxy_url);
  d.proxy_url = proxy_setting(config.proxy_url);

  d.browser_extensions_enabled = config.extensions_dir.has_value();

  // Pop-ups take focus and keep their title in step with the document's title through
  // update_popup_title.
  if (popup) {
    d.popup_features = request.popup_features;
    d.focused = true;
    d.document_title_handler = update_popup_title;
  }
  // Every navigation is allowed here; links the user follows are judged separately against the
  // configured site and its internal-address pattern.
  d.navigation_handler = [](const std::string&) { return true; };
  d.user_navigation_handler = leaving_link_handler(
      app, SiteRule{window.url, window.internal_url_regex}, window.force_internal_navigation);
  return d;
}

// The program's own pages name the product in the user's language (the tray's).
ErrorPageSettings error_page_settings(const ShellConfig& shell_config) {
  // The product name falls back to the identifier when none is configured.
  return {shell_config.product_name.value_or(shell_config.identifier),
          text_language_for(shell::user_default_ui_language())};
}

// The steps that need the native web view, in their order. Only the download step is
// essential: without it the held-back address would never open.
shell::Status run_native_steps(shell::App& app, const OrloConfig& config,
                               const ShellConfig& shell_config, const shell::WindowHandle& window,
                               const std::optional<std::string>& deferred_url,
                               const std::shared_ptr<MainWindowStartStep>& start_step, bool popup) {
  const WindowConfig& first = config.windows.front();
  // Autosave is off for an incognito window even when configured on, and the call is made either
  // way so the web view always gets a value.
  const bool autosave = first.password_autosave && !first.incognito;
  if (auto s = window->with_native_webview(
          [autosave](shell::NativeWebView& view) { configure_password_autosave(autosave, view); });
      !s)
    shell::log_line("[Orlo] Failed to access WebView2 for password autosave: " + s.error().text);

  // A start step of the main window opens its address itself.
  const std::optional<std::string> download_url = start_step ? std::nullopt : deferred_url;
  // Weak pointers keep the handler from holding the window or the application alive; the download
  // handler is installed only if both still exist when the callback runs.
  std::weak_ptr<shell::Window> weak_window = window;
  std::weak_ptr<shell::App> handler_app = app.weak_from_this();
  // The download step's error ends the build: it is returned, and the start step and later steps
  // do not run.
  if (auto s = window->with_native_webview(
          [weak_window, handler_app, download_url](shell::NativeWebView& view) {
            auto w = weak_window.lock();
            auto a = handler_app.lock();
            if (w && a) install_download_handler(*a, w, view, download_url);
          });
      !s)
    return s.error();

  // The start step runs only once the download handler is in place, and receives the held-back
  // address, if any.
  if (start_step) {
    if (auto s = start_step->run(app, window, deferred_url); !s) return s.error();
  }

  std::weak_ptr<shell::App> weak_app = app.handle();
  // Crash times come from the application's clock while the application exists, and from the
  // shell's clock once it is gone, so the handler never needs it alive.
  auto clock = [weak_app] {
    if (auto a = weak_app.lock()) return a->now();
    return shell::Clock::now();
  };
  const ErrorPageSettings pages = error_page_settings(shell_config);
  // Crash recovery and load error pages share one settings value and one access to the web view;
  // failing to reach the web view is only logged.
  if (auto s = window->with_native_webview([clock, pages](shell::NativeWebView& view) {
        watch_renderer_crash(view, clock, pages);
        show_load_errors(view, pages);
      });
      !s)
    shell::log_line("[Orlo] Failed to access the web view for crash recovery: " + s.error().text);

  if (popup) {
    if (auto s = window->with_native_webview([weak_window](shell::NativeWebView& view) {
          watch_popup_close_request(weak_window, view);
        });
        !s)
      shell::log_line("[Orlo] Failed to access WebView2 for its popup close: " + s.error().text);
  }
  return shell::ok();
}

}  // namespace

shell::Result<std::string> ensure_data_folder(const OrloConfig& config,
                                              const ShellConfig& shell_config) {
  auto roaming = shell::roaming_app_data_dir();
  if (!roaming)
    return shell::Error("Failed to resolve config dir: " + roaming.error().text,
                        shell::ErrorKind::NotFound);
  const fs::path folder = fs::path(*roaming) / data_folder_name(config, shell_config);
  // The profile (cookies, storage, cache) is the user's alone from the start.
  if (auto made = shell::make_private_folder(folder.string()); !made)
    return shell::Error("Can't create dir " + folder.string() + ": " + made.error().text,
                        made.error().kind);
  return folder.string();
}

shell::Result<shell::WindowHandle> open_configured_window(shell::App& app, const OrloConfig& config,
                                                          const ShellConfig& shell_config,
                                                          const std::string& label) {
  // The emptiness check comes first, since configured_start_url reads the first configuration.
  if (config.windows.empty()) return shell::Error(kNoWindows, shell::ErrorKind::InvalidData);
  auto start = TRY(configured_start_url(config.windows.front()));
  return build_app_window(app, config, shell_config,
                          WindowRequest{std::move(start), std::nullopt, label, false});
}

shell::Result<shell::WindowHandle> build_app_window(shell::App& app, const OrloConfig& config,
                                                    const ShellConfig& shell_config,
                                                    const WindowRequest& request) {
  const auto data_folder = TRY(ensure_data_folder(config, shell_config));
  if (config.windows.empty()) return shell::Error(kNoWindows, shell::ErrorKind::InvalidData);
  const WindowConfig& first = config.windows.front();

  StartUrl start = request.start_url;
  // Only the main window, and only when restoring is enabled, replaces the requested start with
  // the saved address; without a readable saved address the request's own address stays.
  if (request.label == kMainWindowLabel && restores_last_url(first)) {
    if (auto last = read_last_url(app)) start = StartUrl::remote(*last);
  }
  // The start address may be split into the address the window is built with and a held-back
  // address that is handed to the native steps.
  auto deferral = defer_web_start(start);

  auto description =
      describe_window(app, config, shell_config, request, deferral.start, data_folder);
  // The start step is looked up only for the main window; other windows never get one, even when
  // one is stored.
  const auto start_step =
      request.label == kMainWindowLabel ? app.try_state<MainWindowStartStep>() : nullptr;
  // Unless a start step holds it back longer, the download step opens the held-back address
  // as soon as the window is built.
  description.start_url_replaced_at_once = deferral.deferred_url && !start_step;
  auto window = app.build_window(description);
  if (!window) return window.error();

  // An error from the native steps is returned in place of the window, even though the window has
  // already been built.
  if (auto steps = run_native_steps(app, config, shell_config, *window, deferral.deferred_url,
                                    start_step, request.popup_features.has_value());
      !steps)
    return steps.error();
  return window;
}

}  // namespace orlo
