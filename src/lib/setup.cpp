#include "lib/setup.hpp"

namespace orlo {
// Placeholder; the set-up steps replace it.
shell::Status setup_app(const SetupInputs&, shell::App&) { return shell::ok(); }
}  // namespace orlo
