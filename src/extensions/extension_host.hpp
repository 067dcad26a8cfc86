// What the extension steps of the main window share: created by `install_extensions` and held
// by every completion still pending. UI thread only.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace orlo {

// Set by whichever opens the held-back start address first: the end of the adds or the
// 5-second fallback.
using PageOpened = std::shared_ptr<std::atomic<bool>>;

struct ExtensionHost {
  shell::AppHandle app;
  std::string extensions_dir;
  std::optional<std::string> deferred_url;
  // The main window keeps its web view alive while the host holds it.
  shell::WindowHandle window;
  shell::NativeWebView* view = nullptr;
  PageOpened page_opened;
  bool incognito = false;
};
using ExtensionHostHandle = std::shared_ptr<ExtensionHost>;

}  // namespace orlo
