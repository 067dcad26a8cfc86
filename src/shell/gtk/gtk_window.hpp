// A window of the gtk backend: a GtkWindow holding one WebKitWebView.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/app.hpp"
#include "shell/page_leaving.hpp"
#include "shell/recent_input.hpp"
#include "shell/window.hpp"

namespace orlo::shell::gtk {

class GtkBackend;
class GtkNativeWebView;
class ScriptGroup;

class GtkShellWindow : public Window, public PageLeaving {
 public:
  GtkShellWindow(GtkBackend& backend, App& app, WindowDescription description);
  ~GtkShellWindow() override;

  // Builds the native window and its web view on the UI thread. `related` is the view of the
  // page that asked for this window, when there is one.
  Status build(WebKitWebContext* context, WebKitWebView* related);

  const std::string& label() const override { return description_.label; }

  Status show() override;
  Status hide() override;
  Status focus() override;
  Status minimize() override;
  Status unminimize() override;
  Status maximize() override;
  Status unmaximize() override;
  Status toggle_maximize() override;
  Status set_fullscreen(bool on) override;
  Result<bool> is_fullscreen() override;
  Status set_decorations(bool on) override;
  Status set_always_on_top(bool on) override;
  Status set_resizable(bool on) override;
  Status set_size(Size logical) override;
  Status set_min_size(std::optional<Size> logical) override;
  Status set_title(const std::string& title) override;
  Result<std::string> title() override;
  Status set_theme(std::optional<Theme> theme) override;
  Result<Theme> theme() override;
  Status set_icon(const LazyImage& icon) override;
  Status set_badge_count(std::optional<int64_t> count) override;
  Status set_badge_flag() override;
  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override;
  Status start_dragging() override;
  Status close() override;
  void ask_page_to_leave(std::function<void(bool leave)> answer) override;
  Result<WindowGeometry> geometry() override;
  Status apply_geometry(const WindowGeometry& geometry, uint32_t flags) override;
  Result<uintptr_t> native_handle() override;

  Status navigate(const std::string& url) override;
  Status reload() override;
  Status set_zoom(double factor) override;
  Result<std::string> url() override;
  Result<std::string> document_type() override;
  Status eval(const std::string& script) override;
  void cookies_for_url(const std::string& url,
                       std::function<void(Result<std::vector<Cookie>>)> done) override;
  Status with_native_webview(std::function<void(NativeWebView&)> step) override;

  // --- for the backend's signal handlers (UI thread) ---
  App& app() { return app_; }
  GtkBackend& backend() { return backend_; }
  const WindowDescription& description() const { return description_; }
  WebKitWebView* view() const { return view_; }
  // The view of the page whose request this window was built for, when there is one.
  WebKitWebView* related_view() const { return related_; }
  GtkWindow* native_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  GtkNativeWebView& native() { return *native_; }
  WindowHandle handle() { return shared_from_this(); }
  bool destroyed() const { return destroyed_; }

  // The features text of the window.open call the page is making, when it is making one.
  void set_pending_open_features(std::optional<std::string> text) {
    pending_open_features_ = std::move(text);
  }
  std::optional<std::string> take_pending_open_features() {
    return std::exchange(pending_open_features_, std::nullopt);
  }

  // The user's last key or button press in the web view, which lets its pages open a window.
  RecentInput& recent_input() { return recent_input_; }

  // The window whose web view this is, or null.
  static GtkShellWindow* of_view(WebKitWebView* view);

 private:
  // Runs `fn` on the UI thread and waits for its answer; fails once the window is destroyed.
  template <class R>
  R on_ui(std::function<R()> fn);
  Status alive() const;
  void connect_window_signals();
  void connect_view_signals();
  void apply_description();
  void apply_window_icon();
  void realize_when_idle();
  void on_destroyed();

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);

  GtkBackend& backend_;
  App& app_;
  WindowDescription description_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebView* related_ = nullptr;  // compared only, never dereferenced
  std::unique_ptr<GtkNativeWebView> native_;
  std::shared_ptr<ScriptGroup> scripts_;
  uint64_t page_id_ = 0;
  std::atomic<bool> destroyed_{false};
  // Keeps this object alive while its native window exists, so signal handlers never see a
  // freed window.
  std::shared_ptr<Window> keep_alive_;

  GdkWindowState state_ = GdkWindowState(0);
  std::optional<Theme> theme_;
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
  bool have_configure_ = false;
  std::optional<std::string> pending_open_features_;  // UI thread only
  RecentInput recent_input_;                          // UI thread only
};

template <class R>
R GtkShellWindow::on_ui(std::function<R()> fn) {
  if (auto status = alive(); !status) return status.error();
  // The closure keeps the window alive; the window may have been destroyed by the time it runs.
  return app_.run_on_ui_thread<R>([self = shared_from_this(), fn = std::move(fn)]() -> R {
    if (auto status = static_cast<GtkShellWindow*>(self.get())->alive(); !status)
      return status.error();
    return fn();
  });
}

}  // namespace orlo::shell::gtk
