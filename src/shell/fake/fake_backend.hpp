// An in-memory backend for unit tests: windows, trays, services and time are plain objects a
// test inspects and drives. Nothing here touches a display, and time only moves on `advance`.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace orlo::shell::fake {

class FakeBackend;

// A hidden web view made by `FakeNativeWebView::create_hidden_webview`. Script completions are
// posted to the UI thread, as WebView2 delivers them later.
class FakeHiddenWebView : public HiddenWebView {
 public:
  Status navigate(const std::string& url) override;
  Status execute_script(const std::string& script,
                        std::function<void(Result<std::string>)> done) override;
  Status close() override;

  std::vector<std::string> navigations;
  std::vector<std::string> executed_scripts;
  bool closed = false;
  WebViewProfile profile;
  // What a script answers; JSON null when unset.
  std::function<Result<std::string>(const std::string& script)> answer;
  // When set, the operations (and script calls) fail with this text.
  std::optional<std::string> fail_with;
  FakeBackend* backend = nullptr;
};

class FakeNativeWebView : public NativeWebView {
 public:
  FakeNativeWebView();
  ~FakeNativeWebView() override;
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

  std::vector<std::string> navigations;
  int reloads = 0, backs = 0, forwards = 0;
  std::optional<bool> password_autosave;
  std::vector<std::function<Status(ProcessFailedKind)>> process_failed_handlers;
  std::vector<std::function<void()>> close_requested_handlers;
  std::vector<std::function<void(DownloadStarting&)>> download_handlers;
  std::vector<std::function<bool(const LoadFailure&)>> load_failed_handlers;
  struct ErrorPage {
    std::string html;
    std::string address;
    bool retried = false;  // shown with show_unreachable_page
  };
  std::vector<ErrorPage> error_pages;  // every page shown with show_error_page
  std::vector<std::string> executed_scripts;
  std::string script_result = "null";
  // When set, the next operations fail with this text.
  std::optional<std::string> fail_with;
  class FakeWindow* window = nullptr;

  // --- the profile and its extensions ---
  Result<WebViewProfile> profile() override;
  Status add_browser_extension(const std::string& folder,
                               std::function<void(Result<std::string>)> done) override;
  Status list_browser_extensions(
      std::function<void(Result<std::vector<std::string>>)> done) override;
  Status remove_browser_extension(const std::string& id, std::function<void(Status)> done) override;
  Status create_hidden_webview(const WebViewProfile& profile,
                               std::function<void(Result<HiddenWebViewHandle>)> done) override;

  // The id an added folder gets: "id-" and the folder's last component.
  static std::string extension_id_for(const std::string& folder);
  // Runs the add completions kept back while `hold_adds` was set, in call order.
  void finish_held_adds();

  WebViewProfile fake_profile{"", false, true};
  std::optional<std::string> profile_error;
  std::vector<std::string> added_folders;  // every add call, in order
  // By the folder's last component: the add call fails, or its completion reports a failure.
  std::map<std::string, std::string> add_call_errors, add_errors;
  bool hold_adds = false;
  std::vector<std::function<void()>> held_adds;
  std::vector<std::string> profile_extensions;  // ids in the profile, in insertion order
  std::optional<std::string> list_call_error, list_error;
  std::vector<std::string> removed_extensions;
  std::map<std::string, std::string> remove_errors;  // by id: the removal reports a failure
  std::vector<std::shared_ptr<FakeHiddenWebView>> hidden_views;
  std::optional<std::string> hidden_call_error, hidden_error;
  FakeBackend* backend = nullptr;
};

class FakeWindow : public Window {
 public:
  FakeWindow(FakeBackend& backend, App& app, WindowDescription description);

  const std::string& label() const override { return description.label; }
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
  Result<WindowGeometry> geometry() override;
  Status apply_geometry(const WindowGeometry& geometry, uint32_t flags) override;
  Result<uintptr_t> native_handle() override;
  Status navigate(const std::string& url) override;
  Status reload() override;
  Status set_zoom(double factor) override;
  Result<std::string> url() override;
  Status eval(const std::string& script) override;
  void cookies_for_url(const std::string& url,
                       std::function<void(Result<std::vector<Cookie>>)> done) override;
  Status with_native_webview(std::function<void(NativeWebView&)> step) override;

  // --- test drivers ---
  // A page finished (or started) loading at `url`; also sets the current address.
  void finish_load(const std::string& url);
  void start_load(const std::string& url);
  // The user asks to close the window: the hook may cancel; otherwise it is destroyed.
  void request_close();
  // The renderer died; runs the process-failed handlers with that kind.
  void crash(ProcessFailedKind kind = ProcessFailedKind::RenderProcessExited);
  // A load failed; true when a handler showed a page of its own.
  bool fail_load(const LoadFailure& failure);

  // --- what a test inspects ---
  WindowDescription description;
  bool visible = false, minimized = false, maximized = false, fullscreen = false, focused = false;
  bool decorated = true, always_on_top = false, resizable = true, destroyed = false;
  std::string current_title;
  std::optional<Theme> current_theme;
  std::optional<Image> icon;
  int icon_sets = 0;
  std::optional<int64_t> badge;
  bool badge_flag = false;  // a badge without a number
  Size size;
  std::optional<Size> min_size;
  WindowGeometry geometry_state;
  std::string current_url;
  double zoom = 1.0;
  std::vector<std::string> evals;
  std::vector<std::string> navigations;
  int reloads = 0;
  std::vector<Cookie> cookies;
  // Cookie lookups wait here, unanswered, while set.
  bool hold_cookie_lookups = false;
  std::vector<std::function<void()>> held_cookie_lookups;
  std::optional<std::string> fail_with;  // window operations fail with this text when set
  FakeNativeWebView native;
  bool native_available = true;  // false: with_native_webview fails

 private:
  Status check() const;
  FakeBackend& backend_;
  App& app_;
};

class FakeRuntime : public Runtime {
 public:
  void spawn(std::function<void()> task) override;
  void spawn_after(Duration delay, std::function<void()> task) override;
  void spawn_blocking(std::function<void()> work) override;
  Instant now() const override { return now_; }

  // Runs every task that is due, repeatedly, until none is left. Returns how many ran.
  int run_due();
  void advance(Duration by);
  size_t pending() const { return timers_.size(); }
  std::optional<Instant> next_due() const;

 private:
  struct Timer {
    Instant at;
    uint64_t seq;
    std::function<void()> task;
  };
  Instant now_ = Instant(std::chrono::hours(1000));
  uint64_t seq_ = 0;
  std::vector<Timer> timers_;
};

class FakeNotificationService : public NotificationService {
 public:
  void show(const NotificationRequest& request,
            std::function<void(Result<ShownNotification>)> done) override;
  void close(uint32_t id) override { closed.push_back(id); }
  // The user clicks the notification with that id (1 for the first shown); false when it has
  // no click handler.
  bool click(uint32_t id);

  std::vector<NotificationRequest> shown;  // the notification with id n is shown[n - 1]
  std::vector<uint32_t> closed;
  bool reports_clicks = true;
  std::optional<std::string> fail_with;
};

class FakeOpener : public OpenerService {
 public:
  Status open_url(const std::string& url) override;
  Status reveal_in_folder(const std::string& path) override;
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
  std::optional<std::string> fail_with;
};

class FakeShortcutService : public ShortcutService {
 public:
  Status register_shortcut(const Shortcut& shortcut) override;
  Status unregister_shortcut(const Shortcut& shortcut) override;
  std::vector<Shortcut> registered;
  std::optional<std::string> fail_with;
  ShortcutHandler handler;
};

struct FakeTray {
  std::string id;
  TrayDescription description;
};

class FakeBackend : public Backend {
 public:
  FakeBackend();

  void post(std::function<void()> closure) override;
  bool is_ui_thread() const override { return true; }
  int run_loop(std::function<void()> started) override;
  void quit_loop(int exit_code) override;
  void watch_quit_signals(std::function<void()> on_signal) override {
    quit_signal = std::move(on_signal);
  }
  Runtime& runtime() override { return runtime_; }
  Result<WindowHandle> create_window(App& app, const WindowDescription& description) override;
  std::optional<Monitor> primary_monitor() override { return monitor; }
  Result<std::string> build_tray(App& app, const TrayDescription& description) override;
  bool remove_tray(const std::string& id) override;
  bool tray_icon_shown() override { return tray_host_present && !trays.empty(); }
  NotificationService& notifications() override { return notifications_; }
  OpenerService& opener() override { return opener_; }
  Result<std::unique_ptr<ShortcutService>> make_shortcut_service(App& app,
                                                                 ShortcutHandler handler) override;
  Result<Image> load_image_file(const std::string& path) override;
  Result<Image> decode_image(std::string_view bytes, uint32_t max_edge) override;
  void set_application_id(const std::string& id) override { application_id = id; }

  // --- test drivers ---
  // Runs posted closures and due tasks until nothing is left.
  void drain();
  // Moves the clock forward, running whatever falls due on the way.
  void advance(Duration by);
  std::shared_ptr<FakeWindow> window(const std::string& label) const;

  // --- what a test inspects or sets ---
  std::optional<Monitor> monitor = Monitor{1920, 1080, 1.0};
  std::vector<FakeTray> trays;
  std::vector<std::string> removed_trays;
  bool tray_host_present = true;             // false: built trays are shown nowhere
  std::map<std::string, Image> image_files;  // what load_image_file finds
  std::map<std::string, Image> image_data;   // what decode_image makes of the bytes
  std::optional<std::string> window_build_error;
  std::optional<std::string> tray_build_error;
  std::optional<std::string> shortcut_service_error;
  FakeShortcutService* last_shortcut_service = nullptr;
  std::optional<int> exit_code;
  std::function<void()> quit_signal;  // what a SIGTERM would run once the loop runs
  std::string application_id;
  std::vector<std::shared_ptr<FakeWindow>> windows;  // every window ever created

  FakeNotificationService& fake_notifications() { return notifications_; }
  FakeOpener& fake_opener() { return opener_; }
  FakeRuntime& fake_runtime() { return runtime_; }

 private:
  std::optional<std::function<void()>> take_posted();
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  FakeRuntime runtime_;
  FakeNotificationService notifications_;
  FakeOpener opener_;
  int next_tray_ = 1;
};

// A test harness: an App on a fake backend, with the backend at hand.
struct FakeApp {
  FakeBackend* backend = nullptr;
  AppHandle app;
};
FakeApp make_fake_app(Context context = {});

}  // namespace orlo::shell::fake
