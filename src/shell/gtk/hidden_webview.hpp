// A hidden extra web view: an off-screen WebKitWebView in the web context of the view that
// made it, never put in a window or shown. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/gref.hpp"
#include "shell/window.hpp"

namespace orlo::shell::gtk {

class GtkHiddenWebView : public HiddenWebView {
 public:
  explicit GtkHiddenWebView(WebKitWebContext* context);
  ~GtkHiddenWebView() override;
  GtkHiddenWebView(const GtkHiddenWebView&) = delete;
  GtkHiddenWebView& operator=(const GtkHiddenWebView&) = delete;

  Status navigate(const std::string& url) override;
  Status execute_script(const std::string& script,
                        std::function<void(Result<std::string>)> done) override;
  Status close() override;

  // Null once closed.
  WebKitWebView* view() const { return view_.get(); }

 private:
  GRef<WebKitWebView> view_;
};

// Runs a script in a view's main frame; the completion gets the result as JSON text (null for
// values without a JSON form, as WebView2 answers).
void evaluate_script(WebKitWebView* view, const std::string& script,
                     std::function<void(Result<std::string>)> done);

}  // namespace orlo::shell::gtk
