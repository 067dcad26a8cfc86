/*
 * Derives permission identifiers from command names and adds the standard "allow-" and "deny-"
 * pair for a command to a manifest.
 */
#include "shell/acl/manifest.hpp"

#include <algorithm>

namespace orlo::shell {

std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  std::replace(suffix.begin(), suffix.end(), '_', '-');
  return suffix;
}

void add_allow_deny(PermissionManifest& manifest, std::string_view command) {
  const std::string suffix = permission_suffix(command);
  CommandPermission allow{"allow-" + suffix, {std::string(command)}, {}, std::nullopt};
  CommandPermission deny{"deny-" + suffix, {}, {std::string(command)}, std::nullopt};
  // `emplace` leaves an existing identifier untouched, so adding the same command twice keeps the
  // first pair.
  manifest.permissions.emplace(allow.identifier, std::move(allow));
  manifest.permissions.emplace(deny.identifier, std::move(deny));
}

}  // namespace orlo::shell
