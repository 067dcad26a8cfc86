/*
 * Runs the application's one-time set-up. It grants the configured origins their capability,
 * stores shared state, clears leftovers, prepares extensions and opens the main window. It then
 * installs the program's tray or removes the shell's tray, adds the activation shortcut and sets
 * up the first-show fallback. A failing TRY step returns its error at once and skips every later
 * step.
 */
#include "lib/setup.hpp"

#include <memory>

#include "app/downloads/downloads.hpp"
#include "app/leftover_writes.hpp"
#include "app/window/builder.hpp"
#include "app/window/labels.hpp"
#include "app/window/lifecycle.hpp"
#include "app/window/window_options.hpp"
#include "context/app_context.hpp"
#include "extensions/extension_state.hpp"
#include "lib/activation_shortcut.hpp"
#include "lib/configured_origins.hpp"
#include "lib/tray.hpp"
#include "shell/paths.hpp"
#include "shell/start_marks.hpp"

namespace orlo {

namespace {

// MultiWindowState gets copies of the two configurations because inputs is const and may not be
// moved from.
void store_shared_state(const SetupInputs& inputs, shell::App& app) {
  app.manage(std::make_shared<LastDownload>());
  auto multi = std::make_shared<MultiWindowState>();
  multi->shell_config = inputs.shell_config;
  multi->app_config = inputs.app_config;
  app.manage(multi);
}

}  // namespace

shell::Status setup_app(const SetupInputs& inputs, shell::App& app) {
  TRY(add_configured_origins(app, inputs.app_config));

  store_shared_state(inputs, app);
  remove_leftover_downloads(app);
  // Leftover writes are cleaned only when the roaming folder resolves; otherwise this step is
  // skipped with no log line.
  if (auto roaming = shell::roaming_app_data_dir())
    remove_leftover_writes(
        app, *roaming + "/" + data_folder_name(inputs.app_config, inputs.shell_config));

  prepare_extensions(app, inputs.app_config);

  auto main =
      TRY(open_configured_window(app, inputs.app_config, inputs.shell_config, kMainWindowLabel));

  shell::start_mark("main window built");
  if (inputs.tray_on) {
    TrayInputs tray{inputs.main_window_shown, inputs.fullscreen, inputs.multi_window,
                    inputs.app_config.system_tray_path};
    TRY(install_tray(app, tray));
  } else {
    app.remove_tray_by_id(kShellTrayId);
  }

  if (!inputs.activation_shortcut.empty())
    install_activation_shortcut(app, inputs.activation_shortcut, inputs.main_window_shown);

  if (!inputs.start_hidden) first_show_fallback(app, main, inputs.main_window_shown);
  shell::start_mark("set-up done");
  return shell::ok();
}

}  // namespace orlo
