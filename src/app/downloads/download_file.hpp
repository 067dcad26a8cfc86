// The download_file command: fetches one file over HTTP(S) with the web view's cookies and
// saves it under a free name in the download folder, telling the user through toasts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/downloads/http_client.hpp"
#include "app/invoke/params.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

namespace orlo::shell {
class App;
}

namespace orlo {

inline constexpr int kMaxDownloadRedirects = 10;

using DownloadDone = std::function<void(shell::Status)>;

// Starts the download and returns at once, after the "Start downloading" toast: the transfer
// runs beside every other on the download client's thread, and `done` hears how it ended (on
// that thread, or at once for a failure before the first request). The file is written under
// a temporary name and moved to a free name only when whole.
void start_download_file(const shell::WindowHandle& window, shell::App& app,
                         const DownloadFileParams& params, DownloadDone done);

// The same with a given client (tests use it to see the client-build failure path).
void start_download_file_with(const shell::Result<std::shared_ptr<HttpClient>>& client,
                              const shell::WindowHandle& window, shell::App& app,
                              const DownloadFileParams& params, DownloadDone done);

// The whole download, waited for. Never call it on the UI thread or the client's thread.
shell::Status download_file(const shell::WindowHandle& window, shell::App& app,
                            const DownloadFileParams& params);

// Remembers the saved file for reveal_download and shows the success toast.
void record_finished_download(shell::Window& window, shell::App& app, const std::string& path,
                              const std::optional<std::string>& language);

}  // namespace orlo
