/*
 * Each download is one shared DownloadJob, and start resolves the folder, the target name, the
 * URL, the referrer source and the client before the first hop. next_hop asks the window for the
 * hop's cookies while a timed task races that answer, and whichever comes first calls send, which
 * hands the request to the client with the job as its sink. The client then calls on_head, on_body
 * and on_end in turn. on_head either records a redirect or a refusal, or opens a temporary file.
 * on_end follows a recorded redirect by looping back to next_hop, or fails, or finishes and
 * publishes the file.
 */
#include "app/downloads/download_file.hpp"

#include <atomic>
#include <chrono>
#include <future>

#include "app/downloads/download_folder.hpp"
#include "app/downloads/downloads.hpp"
#include "app/downloads/request_headers.hpp"
#include "app/state.hpp"
#include "shell/app.hpp"
#include "shell/content_disposition.hpp"
#include "shell/log.hpp"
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

// A redirect status counts only when a Location header comes with it; a 302 without one falls
// through to the 2xx check below and fails.
bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The response header as text: only visible ASCII and tab.
bool is_visible_ascii(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Any byte under 0x20 except tab, and any byte from 0x7F up, rejects the value, so a Location
    // holding raw UTF-8 is refused.
    if ((byte < 0x20 && byte != '\t') || byte > 0x7E) return false;
  }
  return true;
}

std::string status_text(int status) {
  auto phrase = reason_phrase(status);
  // Falls back to a placeholder phrase when reason_phrase has none for the code.
  return std::to_string(status) + " " + std::string(phrase ? *phrase : "<unknown status code>");
}

// One download from its admission to its answer. Its steps follow each other (a cookie
// answer, then the client's calls for that request), each on the thread that delivers it.
class DownloadJob : public TransferSink, public std::enable_shared_from_this<DownloadJob> {
 public:
  DownloadJob(shell::WindowHandle window, shell::App& app, DownloadFileParams params,
              DownloadDone done)
      : window_(std::move(window)),
        app_(app.handle()),
        downloads_(downloads_of(app)),
        params_(std::move(params)),
        done_(std::move(done)) {}

  void start(const shell::Result<std::shared_ptr<HttpClient>>& client) {
    // The Started toast goes first, so it shows even when one of the checks below fails at once.
    toast(DownloadToast::Started);

    auto folder = resolve_download_dir(*app_);
    if (!folder) return fail(DownloadToast::CannotSave, folder.error());
    folder_ = *folder;
    destination_ =
        join_path(folder_, sanitize_download_filename(params_.filename), kNativePathStyle);
    // The invalid path and invalid URL cases answer through answer, not fail, so they show no
    // failure toast and log nothing.
    if (!is_valid_utf8(destination_)) return answer(shell::Error("Invalid output path"));

    auto address = shell::Url::parse(params_.url);
    if (!address) return answer(shell::Error("Invalid URL: " + address.error().text));
    address_ = std::move(*address);

    auto current = window_->url();
    referrer_source_ = same_origin_page_url(
        params_.page_url, current ? std::optional<std::string>(*current) : std::nullopt);

    // The client is checked only after the folder, path and URL, so a client-build failure
    // surfaces after those checks pass.
    if (!client) return fail(DownloadToast::Failed, client.error());
    client_ = *client;
    next_hop();
  }

  bool on_head(int status, const std::vector<HttpHeader>& headers) override {
    auto location = find_header(headers, "Location");
    if (is_redirect_status(status) && location) {
      // redirects_ counts hops already followed; with a limit of 10, the eleventh redirect
      // response is refused here.
      if (redirects_ == kMaxDownloadRedirects)
        return refuse(DownloadToast::Failed,
                      "Download exceeded " + std::to_string(kMaxDownloadRedirects) + " redirects");
      if (!is_visible_ascii(*location))
        return refuse(DownloadToast::Failed,
                      "Invalid download redirect: failed to convert header to a str");
      // A relative Location is resolved against the current hop's address.
      auto next = shell::Url::parse(*location, &address_);
      if (!next)
        return refuse(DownloadToast::Failed, "Invalid download redirect: " + next.error().text);
      redirect_ = std::move(*next);
      // Returning false ends this transfer; on_end sees redirect_ set and starts the next hop.
      return false;  // its body is dropped unread
    }
    if (status < 200 || status > 299)
      return refuse(DownloadToast::Failed,
                    "Download failed with HTTP status " + status_text(status));

    // The server's name for the file wins over the page's guess.
    if (auto disposition = find_header(headers, "Content-Disposition")) {
      // The server's filename replaces the destination only if it parses and the joined path is
      // valid UTF-8; otherwise the page's name stays.
      auto parsed = shell::parse_content_disposition(*disposition);
      if (parsed && parsed->filename) {
        std::string named =
            join_path(folder_, sanitize_download_filename(*parsed->filename), kNativePathStyle);
        if (is_valid_utf8(named)) destination_ = std::move(named);
      }
    }
    // The temporary file is opened only on the final 2xx response, so redirect hops never create
    // one.
    auto file = downloads_->temp_files().create(destination_);
    if (!file) return refuse(DownloadToast::CannotSave, file.error().text);
    file_ = std::move(*file);
    return true;
  }

  bool on_body(std::string_view data) override {
    if (auto written = file_->write_all(data); !written)
      return refuse(DownloadToast::CannotSave, "Failed to write chunk: " + written.error().text);
    return true;
  }

  void on_end(shell::Status result) override {
    // A refusal is checked first, so its own message wins over the error status the client reports
    // for the cut-off transfer.
    if (failure_) {
      discard_file();
      return fail(failure_->first, failure_->second);
    }
    if (redirect_) {
      address_ = std::move(*redirect_);
      redirect_.reset();
      ++redirects_;
      return next_hop();
    }
    if (!result) {
      // Without a file the transfer never reached a 2xx head, so the client's error is passed on
      // as it stands.
      if (!file_) return fail(DownloadToast::Failed, result.error());
      // The body broke off or stalled.
      discard_file();
      return fail(DownloadToast::Failed,
                  shell::Error("Failed to get chunk: " + result.error().text));
    }
    if (auto finished = file_->finish(); !finished) {
      discard_file();
      return fail(DownloadToast::CannotSave,
                  shell::Error("Failed to finish writing file: " + finished.error().text));
    }
    // publish moves the finished temporary file to a free name; saved is that final path, which
    // may differ from destination_.
    auto saved = downloads_->temp_files().publish(file_->path(), destination_);
    if (!saved) {
      discard_file();
      return fail(DownloadToast::CannotSave, saved.error());
    }
    record_finished_download(*window_, *app_, *saved, params_.language);
    answer(shell::ok());
  }

 private:
  void toast(DownloadToast kind) const {
    show_toast(*window_, download_toast_text(kind, params_.language));
  }

  void answer(shell::Status status) {
    if (done_) done_(std::move(status));
    // Clearing done_ makes answer run the callback at most once, even if a later step answers
    // again.
    done_ = nullptr;
  }

  void fail(DownloadToast kind, shell::Error error) {
    // Failures once the file exists are the ones a user may not see coming. The line names
    // the file, not its address: download addresses often carry access tokens.
    if (file_) shell::log_line("[Orlo] Download of " + destination_ + " failed: " + error.text);
    show_failure_toast(*window_, download_toast_text(kind, params_.language));
    answer(std::move(error));
  }

  // Ends the transfer from one of the client's calls; on_end then answers.
  bool refuse(DownloadToast kind, std::string text) {
    // Stores the toast kind and error for on_end, which then discards the file and reports it.
    failure_.emplace(kind, shell::Error(std::move(text)));
    return false;
  }

  void discard_file() {
    if (!file_) return;
    file_->close();
    downloads_->temp_files().discard(file_->path());
  }

  // Each hop asks for its own address's cookies, then sends its request.
  void next_hop() {
    const std::string scheme = address_.scheme();
    if (scheme != "http" && scheme != "https")
      return fail(DownloadToast::Failed, shell::Error("Downloads require an HTTP(S) URL"));
    // The timeout task and the cookie callback both call send; the exchange lets only the first
    // one through, and the captured self keeps the job alive until then.
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    auto send = [self = shared_from_this(), delivered](std::optional<std::string> cookie) {
      if (!delivered->exchange(true)) self->send(std::move(cookie));
    };
    // After 30 seconds without a cookie answer the request goes out with no Cookie header.
    app_->spawn_task_after(kCookieLookupTimeout, [send] { send(std::nullopt); });
    window_->cookies_for_url(address_.href(),
                             [send](shell::Result<std::vector<shell::Cookie>> cookies) {
                               send(cookies ? cookie_header_value(*cookies) : std::nullopt);
                             });
  }

  void send(std::optional<std::string> cookie) {
    HttpRequest request{address_.href(), {}};
    request.headers =
        build_download_headers(cookie, params_.user_agent, referrer_source_, address_);
    // The Referer sent here is the next hop's source: a chain only ever narrows it.
    referrer_source_ = find_header(request.headers, "Referer");
    client_->start(request, shared_from_this());
  }

  shell::WindowHandle window_;
  shell::AppHandle app_;
  std::shared_ptr<Downloads> downloads_;
  DownloadFileParams params_;
  DownloadDone done_;
  std::shared_ptr<HttpClient> client_;

  std::string folder_;
  std::string destination_;
  shell::Url address_;
  std::optional<std::string> referrer_source_;
  int redirects_ = 0;
  std::optional<shell::Url> redirect_;
  std::optional<std::pair<DownloadToast, shell::Error>> failure_;
  std::optional<OutputFile> file_;
};

}  // namespace

void record_finished_download(shell::Window& window, shell::App& app, const std::string& path,
                              const std::optional<std::string>& language) {
  // The path is remembered only when a LastDownload state was registered, and it is written under
  // that state's lock.
  if (auto last = app.try_state<LastDownload>()) {
    std::lock_guard lock(last->lock);
    last->path = path;
  }
  show_reveal_toast(window, download_toast_text(DownloadToast::SavedReveal, language));
}

void start_download_file_with(const shell::Result<std::shared_ptr<HttpClient>>& client,
                              const shell::WindowHandle& window, shell::App& app,
                              const DownloadFileParams& params, DownloadDone done) {
  // The job owns itself through the shared pointers handed to the client and the cookie callbacks;
  // nothing else holds it after start returns.
  std::make_shared<DownloadJob>(window, app, params, std::move(done))->start(client);
}

void start_download_file(const shell::WindowHandle& window, shell::App& app,
                         const DownloadFileParams& params, DownloadDone done) {
  start_download_file_with(downloads_of(app)->client(), window, app, params, std::move(done));
}

shell::Status download_file(const shell::WindowHandle& window, shell::App& app,
                            const DownloadFileParams& params) {
  // The promise is shared so the copyable callback can fill it, and get blocks until the job
  // answers, which is why the caller must not be the thread that delivers that answer.
  auto answered = std::make_shared<std::promise<shell::Status>>();
  auto result = answered->get_future();
  start_download_file(window, app, params,
                      [answered](shell::Status status) { answered->set_value(std::move(status)); });
  return result.get();
}

}  // namespace orlo
