#include "shell/gtk/native_webview.hpp"

#include "shell/gtk/gtk_window.hpp"
#include "shell/log.hpp"

namespace orlo::shell::gtk {

Status GtkNativeWebView::view_ready() const {
  if (window_.destroyed() || !window_.view()) return Error("the web view is gone");
  return ok();
}

Status GtkNativeWebView::navigate(const std::string& url) {
  if (auto status = view_ready(); !status) return status;
  webkit_web_view_load_uri(window_.view(), url.c_str());
  return ok();
}

Status GtkNativeWebView::reload() {
  if (auto status = view_ready(); !status) return status;
  webkit_web_view_reload(window_.view());
  return ok();
}

Status GtkNativeWebView::go_back() {
  if (auto status = view_ready(); !status) return status;
  webkit_web_view_go_back(window_.view());
  return ok();
}

Status GtkNativeWebView::go_forward() {
  if (auto status = view_ready(); !status) return status;
  webkit_web_view_go_forward(window_.view());
  return ok();
}

Status GtkNativeWebView::set_password_autosave(bool enabled) {
  password_autosave_ = enabled;
  return ok();
}

Status GtkNativeWebView::on_process_failed(std::function<Status(ProcessFailedKind)> handler) {
  process_failed_.push_back(std::move(handler));
  return ok();
}

Status GtkNativeWebView::on_window_close_requested(std::function<void()> handler) {
  close_requested_.push_back(std::move(handler));
  return ok();
}

Status GtkNativeWebView::on_download_starting(std::function<void(DownloadStarting&)> handler) {
  download_starting_.push_back(std::move(handler));
  return ok();
}

namespace {

struct ScriptCall {
  std::function<void(Result<std::string>)> done;
};

void on_script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    std::string text = error ? error->message : "the script failed";
    g_clear_error(&error);
    if (call->done) call->done(Error(text));
    return;
  }
  // Like WebView2, undefined and other values without a JSON form read as null.
  gchar* json = jsc_value_to_json(value, 0);
  std::string text = json ? json : "null";
  g_free(json);
  g_object_unref(value);
  if (call->done) call->done(std::move(text));
}

}  // namespace

void GtkNativeWebView::execute_script(const std::string& script,
                                      std::function<void(Result<std::string>)> done) {
  if (auto status = view_ready(); !status) {
    if (done) done(status.error());
    return;
  }
  webkit_web_view_evaluate_javascript(window_.view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      on_script_finished, new ScriptCall{std::move(done)});
}

void GtkNativeWebView::process_failed(ProcessFailedKind kind) {
  // Handlers may register further handlers; run the ones present now.
  auto handlers = process_failed_;
  for (auto& handler : handlers)
    if (auto status = handler(kind); !status)
      log_line("[shell] a process-failed handler failed: " + status.error().text);
}

void GtkNativeWebView::close_requested() {
  auto handlers = close_requested_;
  for (auto& handler : handlers) handler();
}

void GtkNativeWebView::download_starting(DownloadStarting& event) {
  auto handlers = download_starting_;
  for (auto& handler : handlers) handler(event);
}

}  // namespace orlo::shell::gtk
