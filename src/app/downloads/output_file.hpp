// The file a download writes: created exclusively under a free name, written piece by piece,
// removed again when the download fails.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo {

inline constexpr int kMaxCreateAttempts = 100;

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

// Creates the first free name from `destination` exclusively: when another download or
// program takes a name between the check and the creation, the next free name is tried, at
// most 100 times in all. Errors read "Failed to create file: {}".
shell::Result<OutputFile> create_download_file(
    const std::string& destination,
    const std::function<std::string(const std::string&)>& next_free);

// Removes the file of a failed download; a failure is logged.
void remove_partial_download(const std::string& path);

}  // namespace orlo
