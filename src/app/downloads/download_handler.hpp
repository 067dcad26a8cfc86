// The web view's own downloads: every download the view starts lands under a free name in the
// download folder. The step also opens a window's held-back start address once the handler is
// in place.
#pragma once

#include <optional>
#include <string>

#include "shell/window.hpp"

namespace orlo::shell {
class App;
}

namespace orlo {

// Native step, run on the UI thread with the window's web view; the handler takes the download
// folder from the application's configuration.
void install_download_handler(shell::App& app, const shell::WindowHandle& window,
                              shell::NativeWebView& webview,
                              const std::optional<std::string>& deferred_url);

// The handler itself, for one download. The view carries out the transfer itself (its own
// request, cookies, proxy and authentication) into a temporary beside the final name, which
// is moved to a free name when the view has finished. The user sees the toasts download_file
// shows, and a failure also the desktop's "Download Error" notification. When the folder
// cannot be used the download is cancelled with a log line and a toast.
void on_download_starting(const std::shared_ptr<shell::App>& app, const shell::WindowHandle& window,
                          shell::DownloadStarting& download);

}  // namespace orlo
