// The file a download writes: written piece by piece, then closed.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  const std::string& path() const { return path_; }
  // Writes all of the data; errors are the system's texts.
  shell::Status write_all(std::string_view data);
  // Hands everything to the system and closes the file; a failure here may report a write
  // the system deferred.
  shell::Status finish();
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};

// The system's text for an error number.
std::string system_error_text(int error);

}  // namespace orlo
