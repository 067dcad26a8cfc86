// webview_navigate: reload, history steps and the home address.
#include "app/invoke/page_commands.hpp"
#include "app/state.hpp"
#include "app/window/labels.hpp"
#include "shell/app.hpp"
#include "shell/log.hpp"
#include "shell/url/url.hpp"

namespace orlo {

namespace {

// The home address of the main window's configuration, or none when the page's own
// configuration must decide.
std::optional<shell::Url> configured_home(const shell::App& app) {
  auto state = app.try_state<MultiWindowState>();
  if (!state || state->app_config.windows.empty()) return std::nullopt;
  const WindowConfig& main = state->app_config.windows.front();
  std::string home;
  // Any url_type other than "web" or "local" leaves the decision to the page's own configuration.
  if (main.url_type == "web") {
    home = main.url;
  } else if (main.url_type == "local") {
    // A local page sits under the shell's local asset origin: a configured url of index.html
    // becomes kLocalAssetOrigin followed by "/index.html".
    home = std::string(shell::kLocalAssetOrigin) + "/" + main.url;
  } else {
    return std::nullopt;
  }
  auto parsed = shell::Url::parse(home);
  // An address that does not parse counts as unconfigured, so navigate_home falls back to the page
  // script.
  if (!parsed) return std::nullopt;
  return *parsed;
}

}  // namespace

void step_webview_history(shell::Window& window, bool back) {
  // The result of go_back or go_forward is discarded, so a step with no history to move through is
  // not reported.
  auto handed = window.with_native_webview([back](shell::NativeWebView& webview) {
    (void)(back ? webview.go_back() : webview.go_forward());
  });
  if (handed) return;
  auto stepped = window.eval(back ? "window.history.back()" : "window.history.forward()");
  if (!stepped) shell::log_line("[Orlo] Failed to step webview history: " + stepped.error().text);
}

void navigate_home(shell::App& app, shell::Window& window) {
  // Pop-up windows, recognised by their label prefix, are never sent home.
  if (window.label().starts_with(kPopupLabelPrefix)) return;
  if (auto home = configured_home(app)) {
    if (auto navigated = window.navigate(home->href()); !navigated)
      shell::log_line("[Orlo] Failed to navigate to home URL: " + navigated.error().text);
    return;
  }
  (void)window.eval("window.location.href = window.orloConfig.url");
}

shell::Result<shell::Json> webview_navigate(shell::App& app, const shell::WindowHandle& window,
                                            const std::string& action) {
  // Only an unknown action is answered with an error. Failed reloads and home navigation are
  // logged, and failed page history calls are logged by step_webview_history; in all these cases
  // the call still answers null.
  if (action == "reload") {
    if (auto reloaded = window->reload(); !reloaded)
      shell::log_line("[Orlo] Failed to reload webview: " + reloaded.error().text);
  } else if (action == "back" || action == "forward") {
    step_webview_history(*window, action == "back");
  } else if (action == "home") {
    navigate_home(app, *window);
  } else {
    return shell::Error("Unknown webview_navigate action '" + action +
                        "' (expected reload|back|forward|home)");
  }
  return shell::Json(nullptr);
}

}  // namespace orlo
