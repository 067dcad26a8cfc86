#include "shell/acl/authority.hpp"

#include <string>

namespace orlo::shell {

Status CommandAuthority::check(std::string_view command_key, const CallOrigin&,
                               std::string_view) const {
  return Error("Command " + std::string(command_key) + " not allowed by ACL");
}

}  // namespace orlo::shell
