// Permission manifests: what each component lets a capability grant, by permission identifier.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.hpp"

namespace orlo::shell {

// The key of the program's own manifest; capabilities name its permissions without a prefix.
inline constexpr const char* kAppManifestKey = "__app-acl__";

struct CommandPermission {
  std::string identifier;
  std::vector<std::string> allow;  // command names within the component
  std::vector<std::string> deny;
  std::optional<Json> scope;
};

struct PermissionManifest {
  std::string key;
  // A command's key in the allowed table is this prefix followed by the command name, which is
  // the name pages send over the channel.
  std::string command_prefix;
  // The set named "default": identifiers of this manifest's permissions, or full names
  // ("core:path:default") of other manifests' permissions and sets.
  std::optional<std::vector<std::string>> default_permission_set;
  std::map<std::string, CommandPermission> permissions;
};

// Manifests by key.
using ManifestSet = std::map<std::string, PermissionManifest>;

// "set_zoom" -> "set-zoom": the identifier form of a command name.
std::string permission_suffix(std::string_view command);
// Adds "allow-X" (allowing X) and "deny-X" (denying X) for a command X.
void add_allow_deny(PermissionManifest& manifest, std::string_view command);

}  // namespace orlo::shell
