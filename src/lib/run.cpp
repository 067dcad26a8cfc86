/*
 * Runs the program from start to end. It reads the two embedded configurations, creates the
 * toolkit backend and, when identity_override is on, performs the identity step. It then builds
 * the context on its own thread, fills the application builder with plug-ins and hooks, and hands
 * the built application to the event loop. A start mark closes each phase, and an unreadable
 * configuration or a failed build stops the process.
 */
#include "lib/run.hpp"

#include <atomic>

#include "lib/extensions_dir.hpp"
#include "lib/identity.hpp"
#include "lib/run_steps.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"
#include "shell/start_marks.hpp"
#include "util/embedded.hpp"

namespace orlo {

void start_app() { run(); }

void run() {
  shell::start_mark("run");
  OrloConfig app_config = read_app_config_or_stop(embedded::app_config_json());
  app_config.extensions_dir = built_extensions_dir(embedded::app_extensions_dir(), shell::home_dir);
  ShellConfig shell_config = read_shell_config_or_stop(embedded::shell_config_json());

  shell::start_mark("configuration read");
  std::unique_ptr<shell::Backend> backend = shell::make_default_backend();
  shell::start_mark("toolkit ready");
  // The identity step needs the backend to exist because set_application_id calls into it. The raw
  // toolkit pointer stays valid here because backend is moved only later, into the built
  // application.
  if (app_config.identity_override) {
    shell::Backend* toolkit = backend.get();
    perform_identity_step({
        .identifier = shell_config.identifier,
        .entry_name = shell_config.product_name.value_or(shell_config.identifier),
        .launch_at_login = app_config.launch_at_login,
        .set_application_id =
            [toolkit](const std::string& id) {
              toolkit->set_application_id(id);
              return shell::ok();
            },
        .executable = shell::current_exe_path(),
        .config_dir = shell::roaming_app_data_dir(),
        .log = shell::log_line,
    });
  }

  auto context = build_context_on_thread(embedded_asset_table());
  if (!context) shell::fatal_stop(context.error().text);
  // Applied after the context is built, so the identifier and product name of the shell
  // configuration reach the context only when identity_override is on.
  if (app_config.identity_override) apply_identity(*context, shell_config);
  shell::start_mark("context built");

  shell::AppBuilder builder;
  auto flags = derive_start_flags(app_config);
  if (!flags) shell::fatal_stop(flags.error().text);
  auto main_window_shown = std::make_shared<std::atomic<bool>>(false);
  add_service_plugins(builder, *flags, main_window_shown);
  install_hooks(builder, *flags, main_window_shown, std::move(shell_config), std::move(app_config));

  shell::AppHandle app =
      build_application_or_exit(builder, std::move(backend), std::move(context).value());
  shell::start_mark("application built");
  shell::run_application(app, make_run_event_handler(*flags));
}

}  // namespace orlo
