// The download_file command: fetches one file over HTTP(S) with the web view's cookies and
// saves it under a free name in the download folder, telling the user through toasts.
#pragma once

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

// The process-wide download client, built on the first call; a build failure is kept and
// answered to every later call. Concurrent first callers wait for the one build.
shell::Result<std::shared_ptr<HttpClient>> download_http_client();
shell::Result<std::shared_ptr<HttpClient>> build_download_http_client();

// The whole download. Blocks the calling thread until the file is saved or the download has
// failed; never call it on the UI thread. Success is answered as null, a failure as its text.
shell::Status download_file(const shell::WindowHandle& window, shell::App& app,
                            const DownloadFileParams& params);

// The same with a given client (tests use it to see the client-build failure path).
shell::Status download_file_with(const shell::Result<std::shared_ptr<HttpClient>>& client,
                                 const shell::WindowHandle& window, shell::App& app,
                                 const DownloadFileParams& params);

// The Cookie header value for one request: the web view's cookies for the address, fetched
// afresh; none on an error, for no cookies, or when the lookup does not answer in time.
std::optional<std::string> cookie_header_for_url(shell::Window& window, const std::string& url);

// Remembers the saved file for reveal_download and shows the success toast.
void record_finished_download(shell::Window& window, shell::App& app, const std::string& path,
                              const std::optional<std::string>& language);

}  // namespace orlo
