// What the extension steps of the main window share: created by `install_extensions` and held
// by every completion still pending. UI thread only.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace orlo {

class ExtensionState;

// Set by whichever opens the held-back start address first: the end of the adds or the
// 5-second fallback.
using PageOpened = std::shared_ptr<std::atomic<bool>>;

struct ExtensionHost {
  shell::AppHandle app;
  std::shared_ptr<ExtensionState> state;
  std::string extensions_dir;
  std::optional<std::string> deferred_url;
  // Not owned: a completion that arrives after the main window has gone finds no web view.
  std::weak_ptr<shell::Window> window;
  PageOpened page_opened;
  bool incognito = false;

  // Hands a step to the main window's web view; fails when the window is gone.
  shell::Status with_view(std::function<void(shell::NativeWebView&)> step) const;
};
using ExtensionHostHandle = std::shared_ptr<ExtensionHost>;

}  // namespace orlo
