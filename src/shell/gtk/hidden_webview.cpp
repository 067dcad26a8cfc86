#include "shell/gtk/hidden_webview.hpp"

#include <memory>

namespace orlo::shell::gtk {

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
  gchar* json = jsc_value_to_json(value, 0);
  std::string text = json ? json : "null";
  g_free(json);
  g_object_unref(value);
  if (call->done) call->done(std::move(text));
}

}  // namespace

void evaluate_script(WebKitWebView* view, const std::string& script,
                     std::function<void(Result<std::string>)> done) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, on_script_finished,
                                      new ScriptCall{std::move(done)});
}

GtkHiddenWebView::GtkHiddenWebView(WebKitWebContext* context) {
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  // Owned here, never by a container: the view is not shown.
  g_object_ref_sink(view_);
}

GtkHiddenWebView::~GtkHiddenWebView() { (void)close(); }

Status GtkHiddenWebView::navigate(const std::string& url) {
  if (!view_) return Error("the hidden web view is closed");
  webkit_web_view_load_uri(view_, url.c_str());
  return ok();
}

Status GtkHiddenWebView::execute_script(const std::string& script,
                                        std::function<void(Result<std::string>)> done) {
  if (!view_) return Error("the hidden web view is closed");
  evaluate_script(view_, script, std::move(done));
  return ok();
}

Status GtkHiddenWebView::close() {
  if (!view_) return Error("the hidden web view is closed");
  WebKitWebView* view = view_;
  view_ = nullptr;
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
  return ok();
}

}  // namespace orlo::shell::gtk
