// The web view's own downloads: every download the view starts lands under a free name in the
// download folder. The step also opens a window's held-back start address once the handler is
// in place.
#pragma once

#include <optional>
#include <string>

#include "shell/window.hpp"

namespace orlo {

// Native step, run on the UI thread with the window's web view.
void install_download_handler(const shell::WindowHandle& window, shell::NativeWebView& webview,
                              const std::optional<std::string>& deferred_url);

}  // namespace orlo
