// The program's download machinery, one per application (stored on the App): the HTTP client
// that every download shares, built on first use, and the temporaries of unfinished downloads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "app/downloads/http_client.hpp"
#include "app/downloads/temp_files.hpp"

namespace orlo::shell {
class App;
}

namespace orlo {

class Downloads {
 public:
  explicit Downloads(HttpClient::Options options = {});

  // The shared client; a failed build is kept and answered to every later call, as "Failed
  // to build download HTTP client: {}".
  shell::Result<std::shared_ptr<HttpClient>> client();
  DownloadTempFiles& temp_files() { return temp_files_; }
  // Tells apart the notifications of failed downloads.
  uint64_t next_notice_serial() { return ++notices_; }

 private:
  HttpClient::Options options_;
  std::once_flag built_;
  std::optional<shell::Result<std::shared_ptr<HttpClient>>> client_;
  DownloadTempFiles temp_files_;
  std::atomic<uint64_t> notices_{0};
};

// The application's downloads, stored on first use.
std::shared_ptr<Downloads> downloads_of(shell::App& app);

// On the program's way out: removes the temporary of every unfinished download.
void end_downloads(shell::App& app);

// At the start, off the UI thread: removes what unfinished downloads of a program that no
// longer runs left in the download folder.
void remove_leftover_downloads(shell::App& app);

}  // namespace orlo
