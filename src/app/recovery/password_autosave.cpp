/*
 * Passes the setting to the web view, and only logs the shell's error when the setting cannot be
 * applied.
 */
#include "app/recovery/password_autosave.hpp"

#include "shell/log.hpp"

namespace orlo {

void configure_password_autosave(bool enabled, shell::NativeWebView& webview) {
  if (auto status = webview.set_password_autosave(enabled); !status)
    shell::log_line("[Orlo] Failed to configure WebView2 password autosave: " +
                    status.error().text);
}

}  // namespace orlo
