// The set-up hook: runs once on the UI thread when the event loop is ready.
#pragma once

#include <string>

#include "app/state.hpp"
#include "lib/config.hpp"
#include "shell/app.hpp"

namespace orlo {

struct SetupInputs {
  ShellConfig shell_config;
  OrloConfig app_config;
  std::string activation_shortcut;
  MainWindowShown main_window_shown;
  bool tray_on = false;
  bool fullscreen = false;
  bool multi_window = false;
  bool start_hidden = false;
};

shell::Status setup_app(const SetupInputs& inputs, shell::App& app);

}  // namespace orlo
