// Start-up marks: with ORLO_STARTUP_TRACE set in the environment, each mark writes one line,
// "[Orlo] start-up mark <monotonic clock in ms> <name>", to standard error, so that the time
// from exec to each step can be read off (the start-up benchmark does). Without the switch a
// mark is one test of a flag read once.
#pragma once

#include <string_view>

namespace orlo::shell {

void start_mark(std::string_view name);

}  // namespace orlo::shell
