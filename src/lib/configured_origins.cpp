#include "lib/configured_origins.hpp"

namespace orlo {
// Placeholder; the permission code replaces it.
shell::Result<std::vector<std::string>> remote_origin_patterns(const OrloConfig&) {
  return std::vector<std::string>{};
}
shell::Status add_configured_origins(shell::App&, const OrloConfig&) { return shell::ok(); }
}  // namespace orlo
