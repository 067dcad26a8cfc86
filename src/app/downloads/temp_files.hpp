// The temporaries of this process's unfinished downloads. A download writes its body to a
// hidden temporary beside its final name and moves it to a free name only when it is whole, so
// that a file under its final name is never cut short. Each temporary is registered from its
// creation until it is published or discarded; at the end of the program every one still
// registered is removed, and a later start removes those of a process that no longer runs.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "app/downloads/output_file.hpp"
#include "shell/result.hpp"
#include "util/download_temp_names.hpp"

namespace orlo {

inline constexpr int kMaxCreateAttempts = 100;

using NextFreePath = std::function<std::string(const std::string&)>;

class DownloadTempFiles {
 public:
  // `key` is the key of the temporaries' marker (shell::temp_marker_key()).
  DownloadTempFiles(DownloadOwner owner, std::string key) : owner_(owner), key_(std::move(key)) {}

  // Creates a new temporary beside `destination`, exclusively, open for writing.
  shell::Result<OutputFile> create(const std::string& destination);
  // A new temporary path beside `destination` for the web view to create and write (with its
  // own companion file, the path and ".wkdownload"); registered like the others.
  shell::Result<std::string> reserve(const std::string& destination);
  // Moves the finished temporary to the first free name from `destination`, never over a file
  // that exists (another download or program may take a name at any moment), at most 100
  // tries. Errors read "Failed to create file: {}"; the temporary then stays registered.
  shell::Result<std::string> publish(const std::string& temp, const std::string& destination,
                                     const NextFreePath& next_free);
  shell::Result<std::string> publish(const std::string& temp, const std::string& destination);
  // Removes the temporary and its companion; a failure is logged.
  void discard(const std::string& temp);
  // Removes every registered temporary; afterwards nothing is created or published.
  void discard_all();

 private:
  std::string next_temp_path(const std::string& destination);

  // Held over the file operations themselves, so that the end of the program cannot cross a
  // publish half-way.
  std::mutex mutex_;
  DownloadOwner owner_;
  std::string key_;
  uint64_t serial_ = 0;
  bool closed_ = false;
  std::set<std::string> paths_;
};

// This process, as download temporaries name it.
DownloadOwner current_download_owner();
// Whether the process that a temporary names still runs.
bool download_owner_running(const DownloadOwner& owner);

// Removes the download temporaries in `folder` that carry the program's marker with `key` and
// whose process no longer runs; a missing folder is nothing to do.
void remove_stale_download_temps(const std::string& folder, std::string_view key);

}  // namespace orlo
