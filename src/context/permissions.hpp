// The command authority compiled into the application context.
#pragma once

#include <memory>

#include "shell/acl/authority.hpp"
#include "shell/acl/manifest.hpp"

namespace orlo {

// The program's own manifest `__app-acl__`: "allow-X" and "deny-X" for each of its commands.
shell::PermissionManifest app_manifest();
// The program's manifest together with the shell's.
shell::ManifestSet command_manifests();
// The authority made from the permission manifests and the capability "orlo-capability".
std::shared_ptr<shell::CommandAuthority> make_command_authority();

}  // namespace orlo
