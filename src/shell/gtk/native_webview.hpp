// The native web view the program reaches through `with_native_webview`: the WebView2
// counterparts on a WebKitWebView. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/error_page_state.hpp"
#include "shell/window.hpp"

namespace orlo::shell::gtk {

class ExtensionRuntime;
class GtkShellWindow;

class GtkNativeWebView : public NativeWebView {
 public:
  explicit GtkNativeWebView(GtkShellWindow& window) : window_(window) {}
  ~GtkNativeWebView() override;
  GtkNativeWebView(const GtkNativeWebView&) = delete;
  GtkNativeWebView& operator=(const GtkNativeWebView&) = delete;

  Status navigate(const std::string& url) override;
  Status reload() override;
  Status go_back() override;
  Status go_forward() override;
  Status set_password_autosave(bool enabled) override;
  Status on_process_failed(std::function<Status(ProcessFailedKind)> handler) override;
  Status on_window_close_requested(std::function<void()> handler) override;
  Status on_download_starting(std::function<void(DownloadStarting&)> handler) override;
  Status on_load_failed(std::function<bool(const LoadFailure&)> handler) override;
  Status show_error_page(const std::string& html, const std::string& address) override;
  Status show_unreachable_page(const std::string& html, const std::string& address) override;
  std::string source() override;
  void execute_script(const std::string& script,
                      std::function<void(Result<std::string>)> done) override;

  Result<WebViewProfile> profile() override;
  Status add_browser_extension(const std::string& folder,
                               std::function<void(Result<std::string>)> done) override;
  Status list_browser_extensions(
      std::function<void(Result<std::vector<std::string>>)> done) override;
  Status remove_browser_extension(const std::string& id, std::function<void(Status)> done) override;
  Status create_hidden_webview(const WebViewProfile& profile,
                               std::function<void(Result<HiddenWebViewHandle>)> done) override;

  // --- raised by the view's signals ---
  void process_failed(ProcessFailedKind kind);
  void close_requested();
  // Runs the download-starting handlers; false when they cancelled the download.
  void download_starting(DownloadStarting& event);
  // Runs the load-failed handlers; true when one showed a page of its own.
  bool load_failed(const LoadFailure& failure);
  // A load of the main frame committed: the error page's own, or one that replaces it.
  void load_committed();
  // The address the error page on show stands for, if one is on show.
  const std::optional<std::string>& error_page_address() const { return error_page_.address(); }
  // The user asks for the error page's address (its reload keys).
  void reload_asked_on_error_page();

  // No WebKitGTK switch exists; the value is kept and reported.
  std::optional<bool> password_autosave() const { return password_autosave_; }

 private:
  Status view_ready() const;
  // The profile's extension runtime; fails when the view is gone or the profile has none.
  Result<ExtensionRuntime*> extensions() const;
  // Completions arrive later on the UI thread, as WebView2's do.
  void later(std::function<void()> completion);
  GtkShellWindow& window_;
  std::optional<bool> password_autosave_;
  std::vector<std::function<Status(ProcessFailedKind)>> process_failed_;
  std::vector<std::function<void()>> close_requested_;
  std::vector<std::function<void(DownloadStarting&)>> download_starting_;
  std::vector<std::function<bool(const LoadFailure&)>> load_failed_;
  ErrorPageState error_page_;

  // Loading an unreachable page's address again by itself.
  static gboolean on_retry_due(gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  // Loads the unreachable page's address again; false while the page is not yet on show.
  bool retry_unreachable();
  // Loads the address the error page stands for, if one is requested or on show.
  void load_address_of_error_page();
  void stop_retrying();
  int retries_ = 0;  // loads again since the page first could not be reached
  guint retry_source_ = 0;
  gulong network_handler_ = 0;
};

}  // namespace orlo::shell::gtk
