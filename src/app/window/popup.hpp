// Pop-up windows: a page's request for a new window becomes an in-app window "orlo-popup-N"
// or is refused (the page's window.open then receives null).
#pragma once

#include <memory>

#include "lib/config.hpp"
#include "shell/app.hpp"

namespace orlo {

struct PopupCaptures {
  std::weak_ptr<shell::App> app;  // weak: the handler lives inside the app's own windows
  OrloConfig config;
  ShellConfig shell_config;
  bool new_window = false;
};

// Without `new_window` only pop-up requests (sized, or with the "popup" feature) and blank pages
// are taken.
bool takes_popup_request(bool new_window, const shell::NewWindowRequest& request);

shell::NewWindowResponse handle_new_window_request(const PopupCaptures& captures,
                                                   const shell::NewWindowRequest& request);

// The new-window handler every web view gets.
shell::NewWindowHandler popup_handler(shell::App& app, const OrloConfig& config,
                                      const ShellConfig& shell_config);

// Document-title handler of pop-ups: a non-blank page title becomes the window's title.
void update_popup_title(const shell::WindowHandle& window, const std::string& title);

// Native step of pop-ups: closes the window when its page calls window.close().
void watch_popup_close_request(const std::weak_ptr<shell::Window>& window,
                               shell::NativeWebView& webview);
void close_popup_window(const shell::WindowHandle& window);

}  // namespace orlo
