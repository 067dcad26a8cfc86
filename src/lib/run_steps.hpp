// The steps of the run sequence, each on its own so it can be tried on the fake backend;
// `run` strings them together.
#pragma once

#include <memory>
#include <string_view>

#include "app/state.hpp"
#include "app/window/lifecycle.hpp"
#include "context/app_context.hpp"
#include "lib/config.hpp"
#include "lib/setup.hpp"
#include "lib/start_flags.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace orlo {

// The two embedded documents; a document that does not read is a fatal stop.
OrloConfig read_app_config_or_stop(std::string_view text);
ShellConfig read_shell_config_or_stop(std::string_view text);

// Builds the context on a thread with an 8 MiB stack and waits for it. Fails only when the
// thread cannot be started; a failure on the thread is a fatal stop there.
shell::Result<AppContext> build_context_on_thread(EmbeddedAssetTable assets);

// What each hook captures.
PageLoadCaptures page_load_captures(const StartFlags& flags, const MainWindowShown& shown);
WindowEventCaptures window_event_captures(const StartFlags& flags, const MainWindowShown& shown);
SetupInputs setup_inputs(const StartFlags& flags, const MainWindowShown& shown,
                         ShellConfig shell_config, OrloConfig app_config);

// The service plug-ins in their order: geometry store, sign-in, HTTP, shell, notification,
// opener, and the single-instance service unless several instances are allowed.
void add_service_plugins(shell::AppBuilder& builder, const StartFlags& flags,
                         const MainWindowShown& shown);

// The hooks in their order: page load, command calls, set-up, window events; and what the
// desktop's end signals do (quit as the tray's Quit does).
void install_hooks(shell::AppBuilder& builder, const StartFlags& flags,
                   const MainWindowShown& shown, ShellConfig shell_config, OrloConfig app_config);

shell::RunEventHandler make_run_event_handler(const StartFlags& flags);

// Builds the application; on failure writes the "[Orlo] Fatal error while building" line and
// ends the process with exit code 1.
shell::AppHandle build_application_or_exit(shell::AppBuilder& builder,
                                           std::unique_ptr<shell::Backend> backend,
                                           AppContext context);

}  // namespace orlo
