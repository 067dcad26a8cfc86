/*
 * Builds the fixed ManifestSet for the shell's components. manifest() gives every listed command
 * an allow and a deny permission under the component's prefix. The path and notification manifests
 * also get a default set that allows all their commands, and the shell manifest gets a default set
 * of only "allow-open". The window and webview manifests have no default set, so naming their
 * "default" fails in resolve_default_set.
 */
#include "shell/acl/shell_manifests.hpp"

#include <initializer_list>
#include <string>

#include "shell/types.hpp"

namespace orlo::shell {

namespace {

// A table key is the prefix plus the raw command name: "path:" and "is_absolute" give
// "path:is_absolute". Its permission identifiers are "allow-is-absolute" and "deny-is-absolute".
PermissionManifest manifest(std::string key, std::string prefix,
                            std::initializer_list<const char*> commands) {
  PermissionManifest m;
  m.key = std::move(key);
  m.command_prefix = std::move(prefix);
  for (const char* command : commands) add_allow_deny(m, command);
  return m;
}

// A default set of the allow permissions of all the manifest's commands.
void allow_all_by_default(PermissionManifest& m, std::initializer_list<const char*> commands) {
  std::vector<std::string> set;
  // The members are bare identifiers, so resolve_default_set looks them up in this same manifest.
  for (const char* command : commands) set.push_back("allow-" + permission_suffix(command));
  m.default_permission_set = std::move(set);
}

}  // namespace

ManifestSet shell_manifests() {
  ManifestSet set;
  // `emplace` keeps the first manifest if two ever share a key.
  auto put = [&](PermissionManifest m) { set.emplace(m.key, std::move(m)); };

  put(manifest("core:window", kShellWindowCommandPrefix,
               {"close", "is_fullscreen", "maximize", "minimize", "set_fullscreen", "set_resizable",
                "start_dragging", "theme", "toggle_maximize"}));
  put(manifest("core:webview", "webview:", {"internal_toggle_devtools", "print"}));

  // `auto` deduces an initializer list of C strings. The same list feeds both the permissions and
  // the default set, so the set allows exactly the commands the manifest defines.
  const auto path_commands = {"basename", "dirname",   "extname", "is_absolute",
                              "join",     "normalize", "resolve", "resolve_directory"};
  auto path = manifest("core:path", "path:", path_commands);
  allow_all_by_default(path, path_commands);
  put(std::move(path));

  const auto notification_commands = {"batch",
                                      "cancel",
                                      "check_permissions",
                                      "create_channel",
                                      "delete_channel",
                                      "get_active",
                                      "get_pending",
                                      "is_permission_granted",
                                      "list_channels",
                                      "notify",
                                      "permission_state",
                                      "register_action_types",
                                      "register_listener",
                                      "remove_active",
                                      "remove_listener",
                                      "request_permission",
                                      "show"};
  auto notification = manifest("notification", "notification:", notification_commands);
  allow_all_by_default(notification, notification_commands);
  put(std::move(notification));

  // The shell-open command's key is "shell_open": the prefix "shell_" and the command "open".
  auto shell_open = manifest("shell", "shell_", {"open"});
  shell_open.default_permission_set = std::vector<std::string>{"allow-open"};
  put(std::move(shell_open));
  return set;
}

}  // namespace orlo::shell
