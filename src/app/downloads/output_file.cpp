#include "app/downloads/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "shell/log.hpp"

namespace orlo {

namespace {
std::string system_error_text(int error) { return std::generic_category().message(error); }
}  // namespace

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
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
    return shell::Error(system_error_text(errno), shell::ErrorKind::Io);
  return shell::ok();
}

shell::Result<OutputFile> create_download_file(
    const std::string& destination,
    const std::function<std::string(const std::string&)>& next_free) {
  std::string candidate = next_free(destination);
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxCreateAttempts)
      return shell::Error("Failed to create file: no free download filename",
                          shell::ErrorKind::AlreadyExists);
    // A NUL would cut the name short at the system boundary and save under another name.
    if (candidate.find('\0') != std::string::npos)
      return shell::Error("Failed to create file: file name contained an unexpected NUL byte",
                          shell::ErrorKind::InvalidInput);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return OutputFile(fd, candidate);
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EEXIST)
      return shell::Error("Failed to create file: " + system_error_text(error),
                          shell::ErrorKind::Io);
    candidate = next_free(candidate);
  }
}

void remove_partial_download(const std::string& path) {
  if (::unlink(path.c_str()) != 0)
    shell::log_line("[Orlo] Failed to remove partial download " + path + ": " +
                    system_error_text(errno));
}

}  // namespace orlo
