// The real backend: GTK 3 windows with WebKitGTK web views, the GLib main loop as the UI
// thread, and a thread pool as the async runtime. This header stays free of GTK types so the
// program's start-up code and the test driver can name the backend without including GTK.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/command.hpp"
#include "shell/json.hpp"
#include "shell/runtime_pool.hpp"

namespace orlo::shell::gtk {

class LauncherCount;
class Profiles;
class TrayHost;

class GtkBackend : public Backend {
 public:
  // Initialises GTK on the calling thread, which becomes the UI thread. Stops the process
  // when there is no display to open.
  GtkBackend();
  ~GtkBackend() override;

  void post(std::function<void()> closure) override;
  bool is_ui_thread() const override;
  int run_loop(std::function<void()> started) override;
  void quit_loop(int exit_code) override;
  void watch_quit_signals(std::function<void()> on_signal) override;
  Runtime& runtime() override { return runtime_; }

  Result<WindowHandle> create_window(App& app, const WindowDescription& description) override;
  std::optional<Monitor> primary_monitor() override;

  Result<std::string> build_tray(App& app, const TrayDescription& description) override;
  bool remove_tray(const std::string& id) override;
  bool tray_icon_shown() override;

  NotificationService& notifications() override { return *notifications_; }
  OpenerService& opener() override { return *opener_; }
  Result<std::unique_ptr<ShortcutService>> make_shortcut_service(App& app,
                                                                 ShortcutHandler handler) override;
  Result<Image> load_image_file(const std::string& path) override;
  Result<Image> decode_image(std::string_view bytes, uint32_t max_edge) override;
  void set_application_id(const std::string& id) override;

  // Hands a page's command call, with the origin the channel proved and its arguments as JSON
  // text, to the application. Runs on the UI thread; the responder may answer from any thread.
  virtual void deliver_command(App& app, const WindowHandle& window, const CallOrigin& origin,
                               const std::string& name, std::string_view args_json,
                               Responder responder);

  // The application's badge: one number for the whole application on this desktop, shown as
  // the tray icon's label and as the launcher's count; none removes it. A flag, a badge
  // without a number, shows as a dot beside the tray icon and as the launcher's urgent hint.
  // UI thread.
  void show_badge(App& app, std::optional<int64_t> count, bool flag);

  // The web profiles (one web context per data folder); UI thread only.
  Profiles& profiles() { return *profiles_; }

 private:
  std::thread::id ui_thread_;
  ThreadPoolRuntime runtime_;
  std::unique_ptr<NotificationService> notifications_;
  std::unique_ptr<OpenerService> opener_;
  std::unique_ptr<TrayHost> trays_;
  std::unique_ptr<LauncherCount> launcher_;
  std::unique_ptr<Profiles> profiles_;
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace orlo::shell::gtk
