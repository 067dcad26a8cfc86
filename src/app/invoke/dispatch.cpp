#include "app/invoke/dispatch.hpp"

namespace orlo {
// Placeholder; the command dispatch replaces it.
bool dispatch_command(shell::CommandCall&) { return false; }
}  // namespace orlo
