/*
 * Sends log lines and fatal messages to standard error, and ends the process without running exit
 * handlers or destructors.
 */
#include "shell/log.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orlo::shell {

namespace {
void write_stderr(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  const char* p = line.data();
  size_t left = line.size();
  // Loops over partial writes; an error or a zero-byte write drops the rest of the line.
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}
}  // namespace

void log_line(std::string_view line) { write_stderr(line); }

void fatal_stop(std::string_view message) {
  write_stderr(message);
  std::_Exit(101);
}

void exit_process(int code) { std::_Exit(code); }

}  // namespace orlo::shell
