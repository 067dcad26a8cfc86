#include "context/permissions.hpp"

namespace orlo {
// Placeholder; the permission tables replace it.
std::shared_ptr<shell::CommandAuthority> make_command_authority() {
  return std::make_shared<shell::CommandAuthority>();
}
}  // namespace orlo
