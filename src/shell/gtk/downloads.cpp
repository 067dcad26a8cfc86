#include "shell/gtk/downloads.hpp"

#include <string>

#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/native_webview.hpp"
#include "shell/paths.hpp"

namespace orlo::shell::gtk {

namespace {

std::string default_destination(const std::string& suggested_name) {
  auto folder = downloads_dir();
  std::string base = folder ? folder.value() : std::string(g_get_home_dir());
  gchar* name = g_path_get_basename(suggested_name.empty() ? "download" : suggested_name.c_str());
  std::string path = base + "/" + name;
  g_free(name);
  return path;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkShellWindow* window = view ? GtkShellWindow::of_view(view) : nullptr;

  DownloadStarting event;
  WebKitURIRequest* request = webkit_download_get_request(download);
  if (request) event.uri = webkit_uri_request_get_uri(request);
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response && webkit_uri_response_get_mime_type(response))
    event.mime_type = webkit_uri_response_get_mime_type(response);
  event.suggested_file_name = suggested_name ? suggested_name : "";
  event.result_file_path = default_destination(event.suggested_file_name);

  if (window && !window->destroyed()) window->native().download_starting(event);
  if (event.cancel) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The 4.1 API takes the destination as a file URI.
  gchar* uri = g_filename_to_uri(event.result_file_path.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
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
  bool attachment = false;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(policy);
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
    attachment = soup_message_headers_get_content_disposition(headers, nullptr, nullptr) &&
                 g_str_has_prefix(soup_message_headers_get_one(headers, "Content-Disposition"),
                                  "attachment");
  if (!attachment && webkit_response_policy_decision_is_mime_type_supported(policy)) return false;
  webkit_policy_decision_download(decision);
  return true;
}

}  // namespace orlo::shell::gtk
