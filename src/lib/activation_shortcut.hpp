// The global activation shortcut: shows or hides all windows, with a 300 ms guard because the
// service reports both the press and the release.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "app/state.hpp"
#include "shell/app.hpp"

namespace orlo {

struct ShortcutGuard {
  std::mutex lock;
  shell::Instant last;  // the last event that counted
};

struct ActivationShortcut {
  std::shared_ptr<ShortcutGuard> guard;
  MainWindowShown main_window_shown;
  shell::Shortcut registered;
};

void on_activation_shortcut(const ActivationShortcut& state, shell::App& app,
                            const shell::Shortcut& shortcut, const shell::ShortcutEvent& event);

// Parses the text, adds the global-shortcut service and registers the shortcut. Every failure
// is logged and leaves the program without the shortcut.
void install_activation_shortcut(shell::App& app, const std::string& text,
                                 const MainWindowShown& main_window_shown);

}  // namespace orlo
