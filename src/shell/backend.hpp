// What a backend (gtk or fake) supplies to the application. The program never sees this; it
// talks to `App` and `Window`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"
#include "shell/runtime.hpp"
#include "shell/services.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace orlo::shell {

class App;

class Backend {
 public:
  virtual ~Backend() = default;

  // --- event loop (the UI thread) ---
  // Queues a closure for the UI thread; callable from any thread.
  virtual void post(std::function<void()> closure) = 0;
  virtual bool is_ui_thread() const = 0;
  // Runs the loop on the calling thread, which becomes the UI thread; `started` runs first
  // thing inside the loop. Returns the exit code given to `quit_loop`.
  virtual int run_loop(std::function<void()> started) = 0;
  virtual void quit_loop(int exit_code) = 0;
  // Calls `on_signal` on the UI thread whenever the desktop asks the process to end (SIGTERM,
  // SIGINT, SIGHUP), instead of letting the signal kill it.
  virtual void watch_quit_signals(std::function<void()> on_signal) = 0;

  virtual Runtime& runtime() = 0;

  // --- windows (called on the UI thread) ---
  // Creates the window and its web view; the backend registers it with `app` and reports its
  // page loads, window events and command calls to `app`.
  virtual Result<WindowHandle> create_window(App& app, const WindowDescription& description) = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;

  // --- trays (UI thread) ---
  // Builds the tray and keeps it until it is removed; answers its id.
  virtual Result<std::string> build_tray(App& app, const TrayDescription& description) = 0;
  virtual bool remove_tray(const std::string& id) = 0;
  // A tray host shows one of the trays (a built tray that no host displays does not count).
  virtual bool tray_icon_shown() = 0;

  // --- services ---
  virtual NotificationService& notifications() = 0;
  virtual OpenerService& opener() = 0;
  virtual Result<std::unique_ptr<ShortcutService>> make_shortcut_service(
      App& app, ShortcutHandler handler) = 0;

  // --- images ---
  virtual Result<Image> load_image_file(const std::string& path) = 0;
  // Decodes an image file's bytes (PNG, JPEG, ICO, ...), scaled down to fit `max_edge` pixels
  // on its longer side. Refuses images too large to decode safely. From any thread.
  virtual Result<Image> decode_image(std::string_view bytes, uint32_t max_edge) = 0;

  // The application id given to the toolkit (program name, window class).
  virtual void set_application_id(const std::string& id) = 0;
};

}  // namespace orlo::shell
