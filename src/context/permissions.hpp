// The command authority compiled into the application context.
#pragma once

#include <memory>

#include "shell/acl/authority.hpp"

namespace orlo {

// The authority made from the permission manifests and the capability "orlo-capability".
std::shared_ptr<shell::CommandAuthority> make_command_authority();

}  // namespace orlo
