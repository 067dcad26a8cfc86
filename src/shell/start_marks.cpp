#include "shell/start_marks.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/log.hpp"

namespace orlo::shell {

namespace {
bool tracing() {
  static const bool on = std::getenv("ORLO_STARTUP_TRACE") != nullptr;
  return on;
}
}  // namespace

void start_mark(std::string_view name) {
  if (!tracing()) return;
  // The steady clock is the monotonic clock, the one a parent process can read too.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f",
                std::chrono::duration<double, std::milli>(now).count());
  log_line("[Orlo] start-up mark " + std::string(stamp) + " " + std::string(name));
}

}  // namespace orlo::shell
