#include "app/downloads/download_file.hpp"

#include <chrono>
#include <functional>
#include <future>

#include "app/downloads/download_folder.hpp"
#include "app/downloads/output_file.hpp"
#include "app/downloads/request_headers.hpp"
#include "app/state.hpp"
#include "shell/app.hpp"
#include "shell/url/url.hpp"
#include "util/download_toast.hpp"
#include "util/file_names.hpp"
#include "util/path_style.hpp"
#include "util/unicode_text.hpp"

namespace orlo {

namespace {

// How long a cookie lookup may take before the request goes out without cookies; the shell
// answers from the UI thread, which a stuck page must not turn into a hung download.
constexpr auto kCookieLookupTimeout = std::chrono::seconds(30);

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The response header as text: only visible ASCII and tab.
bool is_visible_ascii(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte > 0x7E) return false;
  }
  return true;
}

std::string status_text(int status) {
  auto phrase = reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase ? *phrase : "<unknown status code>");
}

using ClientSource = std::function<shell::Result<std::shared_ptr<HttpClient>>()>;

struct DownloadTask {
  shell::Window& window;
  shell::App& app;
  const DownloadFileParams& params;

  void toast(DownloadToast kind) const {
    show_toast(window, download_toast_text(kind, params.language));
  }
  shell::Error fail(DownloadToast kind, shell::Error error) const {
    toast(kind);
    return error;
  }

  // Follows redirects up to the limit; answers the final response.
  shell::Result<std::unique_ptr<HttpResponse>> fetch(HttpClient& client, shell::Url address,
                                                     std::optional<std::string> referrer_source) {
    for (int redirects = 0;; ++redirects) {
      const std::string scheme = address.scheme();
      if (scheme != "http" && scheme != "https")
        return shell::Error("Downloads require an HTTP(S) URL");
      HttpRequest request{address.href(), {}};
      request.headers = build_download_headers(cookie_header_for_url(window, address.href()),
                                               params.user_agent, referrer_source, address);
      referrer_source.reset();
      for (const auto& header : request.headers)
        if (header.name == "Referer") referrer_source = header.value;

      auto response = client.send(request);
      if (!response) return response.error();
      auto location = (*response)->header("Location");
      if (!is_redirect_status((*response)->status()) || !location) return response;

      if (redirects == kMaxDownloadRedirects)
        return shell::Error("Download exceeded " + std::to_string(kMaxDownloadRedirects) +
                            " redirects");
      if (!is_visible_ascii(*location))
        return shell::Error("Invalid download redirect: failed to convert header to a str");
      auto next = shell::Url::parse(*location, &address);
      if (!next) return shell::Error("Invalid download redirect: " + next.error().text);
      address = std::move(*next);
    }
  }

  shell::Status stream(HttpResponse& response, OutputFile& file) {
    for (;;) {
      auto chunk = response.next_chunk();
      if (!chunk) return shell::Error("Failed to get chunk: " + chunk.error().text);
      if (!*chunk) break;
      if (auto written = file.write_all(**chunk); !written)
        return fail(DownloadToast::CannotSave,
                    shell::Error("Failed to write chunk: " + written.error().text));
    }
    if (auto finished = file.finish(); !finished)
      return fail(DownloadToast::CannotSave,
                  shell::Error("Failed to finish writing file: " + finished.error().text));
    return shell::ok();
  }

  shell::Status run(const ClientSource& client_source) {
    toast(DownloadToast::Started);

    auto folder = resolve_download_dir(app);
    if (!folder) return fail(DownloadToast::CannotSave, folder.error());

    const std::string destination =
        join_path(*folder, sanitize_download_filename(params.filename), kNativePathStyle);
    if (!is_valid_utf8(destination)) return shell::Error("Invalid output path");

    auto address = shell::Url::parse(params.url);
    if (!address) return shell::Error("Invalid URL: " + address.error().text);

    auto current = window.url();
    auto referrer_source = same_origin_page_url(
        params.page_url, current ? std::optional<std::string>(*current) : std::nullopt);

    auto client = client_source();
    if (!client) return fail(DownloadToast::Failed, client.error());

    auto response = fetch(**client, std::move(*address), std::move(referrer_source));
    if (!response) return fail(DownloadToast::Failed, response.error());
    const int status = (*response)->status();
    if (status < 200 || status > 299)
      return fail(DownloadToast::Failed,
                  shell::Error("Download failed with HTTP status " + status_text(status)));

    auto file = create_download_file(
        destination, [](const std::string& path) { return next_free_download_path(path); });
    if (!file) return fail(DownloadToast::CannotSave, file.error());

    if (auto streamed = stream(**response, *file); !streamed) {
      file->close();
      remove_partial_download(file->path());
      return streamed;
    }
    record_finished_download(window, app, file->path(), params.language);
    return shell::ok();
  }
};

}  // namespace

shell::Result<std::shared_ptr<HttpClient>> build_download_http_client() {
  auto client = HttpClient::build();
  if (!client) return shell::Error("Failed to build download HTTP client: " + client.error().text);
  return client;
}

shell::Result<std::shared_ptr<HttpClient>> download_http_client() {
  static const shell::Result<std::shared_ptr<HttpClient>> client = build_download_http_client();
  return client;
}

std::optional<std::string> cookie_header_for_url(shell::Window& window, const std::string& url) {
  struct Pending {
    std::promise<shell::Result<std::vector<shell::Cookie>>> promise;
    std::atomic<bool> answered{false};
  };
  auto pending = std::make_shared<Pending>();
  auto answer = pending->promise.get_future();
  window.cookies_for_url(url, [pending](shell::Result<std::vector<shell::Cookie>> cookies) {
    if (!pending->answered.exchange(true)) pending->promise.set_value(std::move(cookies));
  });
  if (answer.wait_for(kCookieLookupTimeout) != std::future_status::ready) return std::nullopt;
  auto cookies = answer.get();
  if (!cookies) return std::nullopt;
  return cookie_header_value(*cookies);
}

void record_finished_download(shell::Window& window, shell::App& app, const std::string& path,
                              const std::optional<std::string>& language) {
  if (auto last = app.try_state<LastDownload>()) {
    std::lock_guard lock(last->lock);
    last->path = path;
  }
  show_reveal_toast(window, download_toast_text(DownloadToast::SavedReveal, language));
}

shell::Status download_file_with(const shell::Result<std::shared_ptr<HttpClient>>& client,
                                 const shell::WindowHandle& window, shell::App& app,
                                 const DownloadFileParams& params) {
  DownloadTask task{*window, app, params};
  return task.run([&client] { return client; });
}

shell::Status download_file(const shell::WindowHandle& window, shell::App& app,
                            const DownloadFileParams& params) {
  DownloadTask task{*window, app, params};
  return task.run(download_http_client);
}

}  // namespace orlo
