/*
 * Owns a POSIX descriptor a download writes into: moves hand it over and leave -1 behind, the
 * destructor closes it, and finish closes it while reporting the close's error.
 */
#include "app/downloads/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orlo {

std::string system_error_text(int error) { return std::generic_category().message(error); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() { close(); }

void OutputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

shell::Status OutputFile::write_all(std::string_view data) {
  while (!data.empty()) {
    // write may take only part of the data, so the loop advances past what was written; EINTR
    // retries.
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return shell::Error(system_error_text(errno), shell::ErrorKind::Io);
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return shell::ok();
}

shell::Status OutputFile::finish() {
  const int fd = fd_;
  fd_ = -1;
  // fd_ is cleared first so the destructor never closes it again; a close interrupted by a signal
  // counts as success.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
    return shell::Error(system_error_text(errno), shell::ErrorKind::Io);
  return shell::ok();
}

}  // namespace orlo
