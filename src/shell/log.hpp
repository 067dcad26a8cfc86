// One log level: each line goes to standard error.
#pragma once

#include <string_view>

namespace orlo::shell {

// Writes the line and a line end to standard error in one write, so lines from several
// threads never interleave.
void log_line(std::string_view line);

// Writes the message to standard error and ends the process at once, without clean-up.
[[noreturn]] void fatal_stop(std::string_view message);

// Ends the process at once with the given code, without clean-up.
[[noreturn]] void exit_process(int code);

}  // namespace orlo::shell
