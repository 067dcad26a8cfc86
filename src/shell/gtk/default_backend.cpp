#include <malloc.h>

#include "shell/gtk/gtk_backend.hpp"

namespace orlo::shell {

std::unique_ptr<Backend> make_default_backend() {
  // Before any thread starts: the program's threads mostly wait, and each would otherwise keep
  // an allocator arena of its own, with the pages its first allocations touched.
  mallopt(M_ARENA_MAX, 2);
  return std::make_unique<gtk::GtkBackend>();
}

}  // namespace orlo::shell
