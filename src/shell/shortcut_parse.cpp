#include "shell/services.hpp"

namespace orlo::shell {
// Placeholder; the shortcut parser replaces it.
Result<Shortcut> parse_shortcut(std::string_view) { return Error("not implemented"); }
}  // namespace orlo::shell
