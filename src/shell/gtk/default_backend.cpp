#include "shell/gtk/gtk_backend.hpp"

namespace orlo::shell {
std::unique_ptr<Backend> make_default_backend() { return std::make_unique<gtk::GtkBackend>(); }
}  // namespace orlo::shell
