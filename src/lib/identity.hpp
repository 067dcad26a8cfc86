// The identity step: the application id, and the login item as an XDG autostart entry. Runs only
// when the configuration switches identity_override on. It never stops the program: each
// failure is one log line and the step goes on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "context/app_context.hpp"
#include "lib/config.hpp"
#include "shell/result.hpp"

namespace orlo {

struct IdentityStep {
  std::string identifier;
  std::string entry_name;  // Name= of the autostart entry
  bool launch_at_login = false;
  // Gives the id to the toolkit.
  std::function<shell::Status(const std::string& id)> set_application_id;
  shell::Result<std::string> executable = shell::Error("unknown");
  // $XDG_CONFIG_HOME, else ~/.config.
  shell::Result<std::string> config_dir = shell::Error("unknown");
  std::function<void(std::string_view line)> log;
};

void perform_identity_step(const IdentityStep& step);

// "<config dir>/autostart/<identifier>.desktop".
std::string autostart_entry_path(const std::string& config_dir, const std::string& identifier);

// The entry's text; Exec holds the executable path in double quotes, escaped as the desktop
// entry format asks, with no arguments.
std::string autostart_entry_text(const std::string& name, const std::string& executable);

// After the identity step: the context takes the identifier of the shell configuration, and its
// product name when it has one.
void apply_identity(AppContext& context, const ShellConfig& shell_config);

}  // namespace orlo
