#include "app/downloads/download_handler.hpp"

namespace orlo {
// Placeholder; the download handler replaces it. Opens the held-back address at once.
void install_download_handler(const shell::WindowHandle&, shell::NativeWebView& webview,
                              const std::optional<std::string>& deferred_url) {
  if (deferred_url) (void)webview.navigate(*deferred_url);
}
}  // namespace orlo
