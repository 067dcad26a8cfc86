// Which addresses the shell-open command hands to the system: web addresses, and mail and
// telephone addresses in their standard forms (RFC 6068 mailto:, RFC 3966 tel:).
#pragma once

#include <string_view>

namespace orlo::shell {

bool shell_open_allowed(std::string_view path);

}  // namespace orlo::shell
