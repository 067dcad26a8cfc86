// Building every window of the program from the first configured window: the main window
// "orlo", further windows "orlo-N", pop-ups "orlo-popup-N" and the extension page window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/navigation/start_url.hpp"
#include "lib/config.hpp"
#include "shell/app.hpp"

namespace orlo {

struct WindowRequest {
  StartUrl start_url;
  std::optional<shell::PopupFeatures> popup_features;  // pop-ups only
  std::string label;
  bool visible = false;
};

// A step of the main window "orlo" that opens the window's held-back start address itself
// (the extension step does, once the extensions are in its profile). Set-up stores it in the
// application's state before the main window is built; the builder then runs it after the
// download step, which gets no address.
struct MainWindowStartStep {
  std::function<shell::Status(shell::App&, const shell::WindowHandle&,
                              const std::optional<std::string>& deferred_url)>
      run;
};

// Builds a hidden window at the configured address.
shell::Result<shell::WindowHandle> open_configured_window(shell::App& app, const OrloConfig& config,
                                                          const ShellConfig& shell_config,
                                                          const std::string& label);

shell::Result<shell::WindowHandle> build_app_window(shell::App& app, const OrloConfig& config,
                                                    const ShellConfig& shell_config,
                                                    const WindowRequest& request);

// The web views' profile folder under the roaming application data, created when missing.
shell::Result<std::string> ensure_data_folder(const OrloConfig& config,
                                              const ShellConfig& shell_config);

}  // namespace orlo
