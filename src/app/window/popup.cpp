/*
 * Turns a page's request for a new window into a pop-up window or a refusal. popup_handler copies
 * the configs, a weak app handle and the first window's new_window flag into the handler. Each
 * request must pass takes_popup_request and then takes a number from MultiWindowState. It is built
 * as an about:blank window with the request's features and returned in the response. The remaining
 * functions serve open pop-ups: they title them from their page and close them when the page
 * closes itself.
 */
#include "app/window/popup.hpp"

#include "app/state.hpp"
#include "app/window/builder.hpp"
#include "app/window/labels.hpp"
#include "app/window/window_icon.hpp"
#include "shell/log.hpp"
#include "shell/url/url.hpp"
#include "util/unicode_text.hpp"

namespace orlo {

namespace {

bool is_blank_page(const shell::Url& url) {
  return url.scheme() == "about" && url.pathname() == "blank";
}

bool is_blank(const std::string& text) {
  // Text that does not parse as a URL is not blank.
  auto url = shell::Url::parse(text);
  return url && is_blank_page(*url);
}

// A title of white space only, as Unicode counts it (no-break spaces included), is blank.
bool is_blank_title(const std::string& title) { return trim_unicode_whitespace(title).empty(); }

}  // namespace

bool takes_popup_request(bool new_window, const shell::NewWindowRequest& request) {
  if (new_window) return true;
  // Without new_window, a plain request for an ordinary URL with no size and no popup feature is
  // refused.
  return request.features.size.has_value() || request.features.popup || is_blank(request.url);
}

shell::NewWindowResponse handle_new_window_request(const PopupCaptures& captures,
                                                   const shell::NewWindowRequest& request) {
  if (!takes_popup_request(captures.new_window, request)) return shell::NewWindowResponse::deny();
  // The handler may outlive the app; once the app is gone, every request is refused.
  auto app = captures.app.lock();
  if (!app) return shell::NewWindowResponse::deny();
  auto state = app->try_state<MultiWindowState>();
  if (!state) {
    shell::log_line("[Orlo] Failed to open requested window: the window counter is not available");
    return shell::NewWindowResponse::deny();
  }
  // The number becomes the label suffix, e.g. 3 gives "orlo-popup-3".
  const uint32_t n = state->next_window_number();
  WindowRequest popup{StartUrl::remote("about:blank"), request.features,
                      kPopupLabelPrefix + std::to_string(n), true};
  auto window = build_app_window(*app, captures.config, captures.shell_config, popup);
  if (!window) {
    shell::log_line("[Orlo] Failed to open requested window: " + window.error().text);
    return shell::NewWindowResponse::deny();
  }
  // Until the page sets a title, the pop-up is titled by the target's host. A URL without a host
  // leaves the title as built, and a failure to set it is ignored.
  if (auto target = shell::Url::parse(request.url); target && target->host())
    (void)(*window)->set_title(*target->host());
  reapply_window_icon(*app, *window);
  (void)(*window)->focus();
  return shell::NewWindowResponse::create(*window);
}

shell::NewWindowHandler popup_handler(shell::App& app, const OrloConfig& config,
                                      const ShellConfig& shell_config) {
  // With no configured window, new_window is false, so only pop-up-style and blank requests are
  // taken.
  PopupCaptures captures{app.handle(), config, shell_config,
                         !config.windows.empty() && config.windows.front().new_window};
  return [captures = std::move(captures)](const shell::NewWindowRequest& request) {
    return handle_new_window_request(captures, request);
  };
}

void update_popup_title(const shell::WindowHandle& window, const std::string& title) {
  if (!window) return;
  // A whitespace-only title keeps the current one, such as the host set at opening.
  if (is_blank_title(title)) return;
  if (auto status = window->set_title(title); !status)
    shell::log_line("[Orlo] Failed to update the popup title: " + status.error().text);
}

void watch_popup_close_request(const std::weak_ptr<shell::Window>& window,
                               shell::NativeWebView& webview) {
  // The callback holds the window weakly, so a close request that arrives after the window is gone
  // does nothing.
  auto status = webview.on_window_close_requested([window] {
    if (auto w = window.lock()) close_popup_window(w);
  });
  if (!status)
    shell::log_line("[Orlo] Failed to watch for a popup closing itself: " + status.error().text);
}

void close_popup_window(const shell::WindowHandle& window) {
  if (auto status = window->close(); !status)
    shell::log_line("[Orlo] Failed to close the popup its page closed: " + status.error().text);
}

}  // namespace orlo
