#include "lib/identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "shell/paths.hpp"

namespace orlo {

namespace {

std::string os_text(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// A value of the entry file on one line: backslashes and line breaks escaped.
std::string entry_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

shell::Status update_login_item(const IdentityStep& step, const std::string& executable) {
  if (!step.config_dir) return step.config_dir.error();
  // The identifier names a file of its own in the autostart folder.
  if (step.identifier.empty() || step.identifier.find('/') != std::string::npos ||
      step.identifier == "." || step.identifier == "..")
    return shell::Error("the identifier \"" + step.identifier + "\" cannot name an autostart entry",
                        shell::ErrorKind::InvalidInput);
  const std::string path = autostart_entry_path(*step.config_dir, step.identifier);
  if (!step.launch_at_login) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return shell::Error(os_text(errno), shell::ErrorKind::Io);
    return shell::ok();
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return shell::Error(os_text(ec.value()), shell::ErrorKind::Io);
  // Written whole through a temporary file and a rename, so a reader never sees half an entry.
  return shell::write_file_atomically(path, autostart_entry_text(step.entry_name, executable));
}

}  // namespace

std::string autostart_entry_path(const std::string& config_dir, const std::string& identifier) {
  return config_dir + "/autostart/" + identifier + ".desktop";
}

std::string autostart_entry_text(const std::string& name, const std::string& executable) {
  // Inside a quoted argument `"`, `` ` ``, `$` and `\` take a backslash; `%` is doubled because
  // Exec treats it as a field code.
  std::string quoted = "\"";
  for (char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return "[Desktop Entry]\nType=Application\nName=" + entry_value(name) +
         "\nExec=" + entry_value(quoted) + "\n";
}

void perform_identity_step(const IdentityStep& step) {
  if (step.set_application_id) {
    if (auto status = step.set_application_id(step.identifier); !status)
      step.log("[Orlo] Could not set the AppUserModelID " + step.identifier + ": " +
               status.error().text);
  }
  if (!step.executable) {
    step.log("[Orlo] Failed to resolve the executable for its login item: " +
             step.executable.error().text);
    return;
  }
  if (auto status = update_login_item(step, *step.executable); !status)
    step.log("[Orlo] Failed to update the login item: " + status.error().text);
}

void apply_identity(AppContext& context, const ShellConfig& shell_config) {
  context.config.identifier = shell_config.identifier;
  if (shell_config.product_name) {
    context.config.product_name = shell_config.product_name;
    context.package.name = *shell_config.product_name;
  }
}

}  // namespace orlo
