#include "shell/backend.hpp"
#include "shell/log.hpp"

namespace orlo::shell {
// Placeholder until the GTK backend lands.
std::unique_ptr<Backend> make_default_backend() {
  fatal_stop("the GTK backend is not built yet");
}
}  // namespace orlo::shell
