/*
 * Runs scripts in a WebKit view and manages a view that is never put in a container, so it is kept
 * alive only by its own reference. evaluate_script hands a heap ScriptCall through WebKit's
 * asynchronous call. on_script_finished takes that call back and reports either the error message
 * or the result as JSON text. GtkHiddenWebView checks its reference before each operation, so
 * every call after close fails with the same error.
 */
#include "shell/gtk/hidden_webview.hpp"

#include <memory>

namespace orlo::shell::gtk {

namespace {

struct ScriptCall {
  std::function<void(Result<std::string>)> done;
};

void on_script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  // Taking ownership first frees the call on every return path, whether the script failed or not.
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GErrorHolder error;
  GRef<JSCValue> value = adopt_gref(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  if (!value) {
    // A failure with no GError still reports a message rather than empty text.
    std::string text = error ? error->message : "the script failed";
    if (call->done) call->done(Error(text));
    return;
  }
  GOwned<gchar> json(jsc_value_to_json(value.get(), 0));
  // When no JSON text comes back, the text null is passed on, so `done` always gets either an
  // error or some text.
  std::string text = json ? json.get() : "null";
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
  // Owned here, never by a container: the view is not shown.
  view_ = adopt_gref(WEBKIT_WEB_VIEW(
      g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr))));
}

GtkHiddenWebView::~GtkHiddenWebView() { (void)close(); }

Status GtkHiddenWebView::navigate(const std::string& url) {
  if (!view_) return Error("the hidden web view is closed");
  webkit_web_view_load_uri(view_.get(), url.c_str());
  return ok();
}

Status GtkHiddenWebView::execute_script(const std::string& script,
                                        std::function<void(Result<std::string>)> done) {
  if (!view_) return Error("the hidden web view is closed");
  evaluate_script(view_.get(), script, std::move(done));
  return ok();
}

Status GtkHiddenWebView::close() {
  if (!view_) return Error("the hidden web view is closed");
  // The reference is moved out before the widget is destroyed, so view_ is null once close
  // returns; a second close, including the destructor's, then reports the closed error instead of
  // destroying twice.
  GRef<WebKitWebView> view = std::move(view_);
  gtk_widget_destroy(GTK_WIDGET(view.get()));
  return ok();
}

}  // namespace orlo::shell::gtk
