/*
 * Redirects each download the web view starts into a temporary reserved beside a free name in the
 * configured folder, then publishes or discards it when the view reports the end. install
 * registers the handler holding only weak references, then opens any held-back start URL.
 * on_download_starting cancels first, resolves the destination, reserves the temporary and
 * attaches an on_end callback that runs finish_view_download. Failures reach the user through
 * report_view_download_failure as a toast and a numbered "Download Error" notification.
 */
#include "app/downloads/download_handler.hpp"

#include <memory>

#include "app/downloads/download_file.hpp"
#include "app/downloads/download_folder.hpp"
#include "app/downloads/downloads.hpp"
#include "app/navigation/start_url.hpp"
#include "app/notification/notification.hpp"
#include "shell/app.hpp"
#include "shell/log.hpp"
#include "util/download_toast.hpp"
#include "util/file_names.hpp"
#include "util/path_style.hpp"
#include "util/unicode_text.hpp"

namespace orlo {

namespace {

// The last component of the path the web view proposes; none for an empty path or one that
// ends in "..".
std::optional<std::string> proposed_file_name(const std::string& path) {
  // Trailing separators are stripped and a "." component is skipped by moving to its parent, e.g.
  // "a/b/./" yields "b".
  std::string_view rest = path;
  for (;;) {
    while (!rest.empty() && is_path_separator(rest.back(), kNativePathStyle)) rest.remove_suffix(1);
    const PathSplit split = split_last_component(rest, kNativePathStyle);
    if (split.name == ".") {
      rest = split.parent;
      continue;
    }
    // None makes the caller fall back to the name "download".
    if (split.name.empty() || split.name == "..") return std::nullopt;
    return std::string(split.name);
  }
}

shell::Result<std::string> download_destination(const std::shared_ptr<shell::App>& app,
                                                const std::string& proposed) {
  const std::string name = proposed_file_name(proposed).value_or("download");
  // Without a live app the configuration cannot be read, so the same text as for a missing
  // configuration is returned.
  auto folder =
      app ? resolve_download_dir(*app)
          : shell::Result<std::string>(shell::Error("Missing app download configuration"));
  if (!folder) return folder;
  std::string destination = join_path(*folder, sanitize_download_filename(name), kNativePathStyle);
  // The check covers the whole joined path, folder included, not just the sanitized name.
  if (!is_valid_utf8(destination)) return shell::Error("Download destination is not valid UTF-8");
  return destination;
}

void install(std::weak_ptr<shell::App> app, const shell::WindowHandle& window,
             shell::NativeWebView& webview, const std::optional<std::string>& deferred_url) {
  // Weak references: the handler lives in the window's own web view.
  std::weak_ptr<shell::Window> weak_window = window;
  // A download started after the window is gone is cancelled; a dead app reaches
  // on_download_starting as null.
  auto registered = webview.on_download_starting(
      [app = std::move(app), weak_window](shell::DownloadStarting& download) {
        auto target = weak_window.lock();
        if (!target) {
          download.cancel = true;
          return;
        }
        on_download_starting(app.lock(), target, download);
      });
  if (!registered) {
    shell::log_line("[Orlo] Failed to initialize native Windows downloads: " +
                    registered.error().text);
    return;
  }
  // The URL is opened only after the handler is registered, so the first page's downloads already
  // reach it; a failed registration leaves it unopened.
  if (!deferred_url) return;
  if (auto navigated = webview.navigate(*deferred_url); !navigated)
    shell::log_line("[Orlo] Failed to initialize native Windows downloads: " +
                    navigated.error().text);
}

// A failed download is told as the page tells a failed download_file: a toast and the desktop's
// "Download Error" notification.
void report_view_download_failure(shell::App& app, const shell::WindowHandle& window,
                                  const std::string& destination, DownloadToast kind) {
  show_failure_toast(*window, download_toast_text(kind, std::nullopt));
  // Only the last component names the file in the notice; when the folder could not be resolved
  // the caller passes a bare name here.
  const auto name = split_last_component(destination, kNativePathStyle).name;
  const DownloadErrorNotice notice = download_error_notice(name, std::nullopt);
  NotificationParams params;
  // The per-app counter gives every notice its own id, so two failures never share one.
  params.id = "download-error-" + std::to_string(downloads_of(app)->next_notice_serial());
  params.title = notice.title;
  params.body = notice.body;
  send_notification(app, window, params, [](shell::Result<shell::Json> shown) {
    if (!shown)
      shell::log_line("[Orlo] Failed to send the download error notification: " +
                      shown.error().text);
  });
}

// The end of a download the web view carried out: moved from its temporary to a free name
// and reported as download_file reports its own.
void finish_view_download(const std::shared_ptr<shell::App>& app, const shell::WindowHandle& window,
                          const std::string& temp, const std::string& destination,
                          const shell::DownloadEnd& end) {
  auto& temps = downloads_of(*app)->temp_files();
  if (end.succeeded) {
    // publish returns the path actually saved, which is what gets recorded; a failed publish
    // discards the temporary and reports CannotSave.
    auto saved = temps.publish(temp, destination);
    if (saved) return record_finished_download(*window, *app, *saved, std::nullopt);
    temps.discard(temp);
    shell::log_line("[Orlo] Download of " + destination + " failed: " + saved.error().text);
    return report_view_download_failure(*app, window, destination, DownloadToast::CannotSave);
  }
  temps.discard(temp);
  // A cancelled transfer ends silently once its temporary is gone.
  if (end.cancelled) return;
  shell::log_line("[Orlo] Download of " + destination + " failed: " + end.error);
  report_view_download_failure(*app, window, destination, DownloadToast::Failed);
}

}  // namespace

void on_download_starting(const std::shared_ptr<shell::App>& app, const shell::WindowHandle& window,
                          shell::DownloadStarting& download) {
  // Cancelled first, so that every failure below leaves the download cancelled.
  download.cancel = true;
  auto destination = download_destination(app, download.result_file_path);
  if (!destination) {
    shell::log_line("[Orlo] Failed to resolve download destination: " + destination.error().text);
    const std::string name = proposed_file_name(download.result_file_path).value_or("download");
    // Without an app there is no counter or notifier, so only the toast is shown.
    if (app) return report_view_download_failure(*app, window, name, DownloadToast::CannotSave);
    show_failure_toast(*window, download_toast_text(DownloadToast::CannotSave, std::nullopt));
    return;
  }
  auto temp = downloads_of(*app)->temp_files().reserve(*destination);
  if (!temp) return;  // the program is ending
  show_toast(*window, download_toast_text(DownloadToast::Started, std::nullopt));
  // The view now writes into the temporary; clearing handled and cancel lets it carry out the
  // transfer itself.
  download.result_file_path = *temp;
  download.handled = false;
  download.cancel = false;
  // The callback holds the app weakly, so an end reported after the app is gone does nothing.
  download.on_end = [weak_app = std::weak_ptr<shell::App>(app), window, temp = *temp,
                     destination = *destination](const shell::DownloadEnd& end) {
    if (auto live = weak_app.lock()) finish_view_download(live, window, temp, destination, end);
  };
}

void install_download_handler(shell::App& app, const shell::WindowHandle& window,
                              shell::NativeWebView& webview,
                              const std::optional<std::string>& deferred_url) {
  // weak_from_this needs app to be owned by a shared_ptr; otherwise the handler always sees no app
  // and every download fails to resolve.
  install(app.weak_from_this(), window, webview, deferred_url);
}

}  // namespace orlo
