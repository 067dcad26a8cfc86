/*
 * Implements each stage of the run sequence as its own function. These are fatal-stop parsers for
 * the two embedded configurations, builders of what each hook captures, the plug-in list, hook
 * installation and the final application build. Each closure gets its own copy of the flags it
 * reads, plus a copy of the handle to the one main-window-shown flag created in run, so all hooks
 * see the same state.
 */
#include "lib/run_steps.hpp"

#include "app/invoke/dispatch.hpp"
#include "lib/second_instance.hpp"
#include "shell/log.hpp"
#include "shell/plugins.hpp"

namespace orlo {

// A parse failure never returns: fatal_stop gets the parser's error text behind a prefix naming
// which document failed.
OrloConfig read_app_config_or_stop(std::string_view text) {
  auto config = parse_orlo_config(text);
  if (!config) shell::fatal_stop("Failed to parse orlo config: " + config.error().text);
  return std::move(config).value();
}

ShellConfig read_shell_config_or_stop(std::string_view text) {
  auto config = parse_framework_config(text);
  if (!config) shell::fatal_stop("Failed to parse shell config: " + config.error().text);
  return std::move(config).value();
}

PageLoadCaptures page_load_captures(const StartFlags& flags, const MainWindowShown& shown) {
  return {shown, flags.start_hidden, flags.fullscreen};
}

WindowEventCaptures window_event_captures(const StartFlags& flags, const MainWindowShown& shown) {
  return {shown, flags.last_address, flags.site, flags.hide_on_close, flags.fullscreen};
}

SetupInputs setup_inputs(const StartFlags& flags, const MainWindowShown& shown,
                         ShellConfig shell_config, OrloConfig app_config) {
  SetupInputs inputs;
  inputs.shell_config = std::move(shell_config);
  inputs.app_config = std::move(app_config);
  inputs.activation_shortcut = flags.activation_shortcut;
  inputs.main_window_shown = shown;
  inputs.tray_on = flags.tray_on;
  inputs.fullscreen = flags.fullscreen;
  inputs.multi_window = flags.multi_window;
  inputs.start_hidden = flags.start_hidden;
  return inputs;
}

void add_service_plugins(shell::AppBuilder& builder, const StartFlags& flags,
                         const MainWindowShown& shown) {
  // Plug-ins are registered in this chained order. The geometry store's settings depend on
  // fullscreen, which decides which window aspects it keeps.
  builder.add_plugin(shell::init_window_geometry_store(geometry_store_settings(flags.fullscreen)))
      .add_plugin(shell::init_oauth_service())
      .add_plugin(shell::init_http_service())
      .add_plugin(shell::init_shell_service())
      .add_plugin(shell::init_notification_service())
      .add_plugin(shell::init_opener_service());
  // With multi_instance on, no single-instance plug-in is added, so on_second_instance is never
  // called.
  if (!flags.multi_instance) {
    builder.add_plugin(shell::init_single_instance(
        [shown, multi_window = flags.multi_window](
            shell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
          on_second_instance(shown, multi_window, app, args, cwd);
        }));
  }
}

void install_hooks(shell::AppBuilder& builder, const StartFlags& flags,
                   const MainWindowShown& shown, ShellConfig shell_config, OrloConfig app_config) {
  builder
      .set_page_load_hook([captures = page_load_captures(flags, shown)](
                              shell::App& app, const shell::WindowHandle& window,
                              const shell::PageLoadEvent& event) {
        handle_page_load(captures, app, window, event);
      })
      .set_command_dispatcher([](shell::CommandCall& call) { return dispatch_command(call); })
      .set_setup_hook(
          [inputs = setup_inputs(flags, shown, std::move(shell_config), std::move(app_config))](
              shell::App& app) { return setup_app(inputs, app); })
      .set_window_event_hook(
          [captures = window_event_captures(flags, shown)](
              shell::App& app, const shell::WindowHandle& window, const shell::WindowEvent& event) {
            handle_window_event(captures, app, window, event);
          })
      .set_quit_request_hook(
          [fullscreen = flags.fullscreen](shell::App& app, shell::QuitFrom from) {
            if (from == shell::QuitFrom::User)
              quit_program(app, fullscreen);
            else
              end_program(app, fullscreen);
          });
}

// The handler captures only last_address and site, by value, so it does not depend on flags
// outliving this call.
shell::RunEventHandler make_run_event_handler(const StartFlags& flags) {
  return [last_address = flags.last_address, site = flags.site](shell::App& app,
                                                                const shell::RunEvent& event) {
    handle_run_event(last_address, site, app, event);
  };
}

shell::AppHandle build_application_or_exit(shell::AppBuilder& builder,
                                           std::unique_ptr<shell::Backend> backend,
                                           AppContext context) {
  // build takes ownership of the backend and the context. On an error, exit_process(1) ends the
  // process after the log line, so value() below is reached only on success.
  auto built = builder.build(std::move(backend), std::move(context));
  if (!built) {
    shell::log_line("[Orlo] Fatal error while building Halvek application: " + built.error().text);
    shell::exit_process(1);
  }
  return std::move(built).value();
}

}  // namespace orlo
