#include "lib/run.hpp"

#include "shell/app.hpp"
#include "shell/log.hpp"

namespace orlo {

void start_app() { run(); }

void run() {
  auto built = shell::AppBuilder().build(shell::make_default_backend(), shell::Context{});
  if (!built) {
    shell::log_line("[Orlo] Fatal error while building Halvek shell application: " + built.error().text);
    shell::exit_process(1);
  }
  shell::run_application(built.value(), nullptr);
}

}  // namespace orlo
