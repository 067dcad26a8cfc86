#include "shell/gtk/downloads.hpp"

#include <optional>
#include <string>

#include "shell/content_disposition.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/native_webview.hpp"
#include "shell/paths.hpp"

namespace orlo::shell::gtk {

namespace {

std::string default_destination(const std::string& suggested_name) {
  auto folder = downloads_dir();
  std::string base = folder ? folder.value() : std::string(g_get_home_dir());
  GOwned<gchar> name(
      g_path_get_basename(suggested_name.empty() ? "download" : suggested_name.c_str()));
  return base + "/" + name.get();
}

// What the program asked to hear about a download that went ahead; freed with the download.
struct DownloadWatch {
  std::function<void(const DownloadEnd&)> on_end;
  std::optional<DownloadEnd> failure;
};

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  if (watch->failure) return;  // the cancel of a download already known to have failed
  DownloadEnd end;
  end.cancelled =
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  end.error = error && error->message ? error->message : "the download failed";
  watch->failure = end;
}

// Comes after "failed" too, so it is the one place that tells the program.
void on_finished(WebKitDownload*, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  if (!watch->on_end) return;
  auto on_end = std::move(watch->on_end);
  watch->on_end = nullptr;
  on_end(watch->failure.value_or(DownloadEnd{true, false, ""}));
}

void watch_end(WebKitDownload* download, std::function<void(const DownloadEnd&)> on_end,
               std::optional<DownloadEnd> failure = std::nullopt) {
  auto* watch = new DownloadWatch{std::move(on_end), std::move(failure)};
  g_object_set_data_full(G_OBJECT(download), "orlo-download-watch", watch,
                         [](gpointer data) { delete static_cast<DownloadWatch*>(data); });
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), watch);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), watch);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkShellWindow* window = view ? GtkShellWindow::of_view(view) : nullptr;

  DownloadStarting event;
  if (WebKitURIRequest* request = webkit_download_get_request(download)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) event.uri = uri;
    const char* method = webkit_uri_request_get_http_method(request);
    event.method = method ? method : "GET";
  }
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response && webkit_uri_response_get_mime_type(response))
    event.mime_type = webkit_uri_response_get_mime_type(response);
  if (view) {
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
    if (agent) event.user_agent = agent;
  }
  event.suggested_file_name = suggested_name ? suggested_name : "";
  event.result_file_path = default_destination(event.suggested_file_name);

  if (window && !window->destroyed()) window->native().download_starting(event);
  if (event.cancel) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The 4.1 API takes the destination as a file URI.
  GOwned<gchar> uri(g_filename_to_uri(event.result_file_path.c_str(), nullptr, nullptr));
  if (!uri) {
    if (event.on_end) event.on_end(DownloadEnd{false, false, "the destination is no file path"});
    webkit_download_cancel(download);
    return TRUE;
  }
  // An error page is no file: the server's answer ends the download as a failure, as in a
  // browser.
  const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
  if (status >= 300) {
    DownloadEnd failed{false, false, "the server answered HTTP status " + std::to_string(status)};
    if (event.on_end) watch_end(download, std::move(event.on_end), std::move(failed));
    webkit_download_cancel(download);
    return TRUE;
  }
  if (event.on_end) watch_end(download, std::move(event.on_end));
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void watch_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

bool download_unshowable_response(WebKitPolicyDecision* decision) {
  auto* policy = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(policy);
  bool attachment = false;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
    attachment = disposition && is_attachment_disposition(disposition);
  }
  // What the view can show it shows, in any frame: images, media, text and JSON pages too, as a
  // browser does. Only a type it cannot show, or a response the server says to save, becomes
  // a download; a response without content (204, 205) leaves the page as it is.
  const guint status = webkit_uri_response_get_status_code(response);
  if (status == 204 || status == 205) return false;
  if (!attachment && webkit_response_policy_decision_is_mime_type_supported(policy)) return false;
  webkit_policy_decision_download(decision);
  return true;
}

}  // namespace orlo::shell::gtk
