/*
 * Shows an extension's own page in the single extension page window. `show_extension_page` holds a
 * request until the extensions are ready, finds the folder's manifest, builds the
 * `chrome-extension` address from the recorded id and the page, and runs `settings_window_thread`
 * through the thread starter. That thread reuses or builds the window, and `present` then gives it
 * a fixed look. The starter can be swapped with `set_extension_thread_starter`; a mutex guards it.
 */
#include "extensions/page_window.hpp"

#include <mutex>
#include <optional>
#include <thread>

#include "app/state.hpp"
#include "app/window/builder.hpp"
#include "extensions/extension_folders.hpp"
#include "extensions/extension_state.hpp"
#include "shell/log.hpp"
#include "shell/url/url.hpp"

namespace orlo {

namespace {

std::mutex starter_mutex;
ExtensionThreadStarter& starter() {
  static ExtensionThreadStarter current;
  return current;
}

// The starter is copied under the lock and called outside it, so a starter that runs the body at
// once does not hold the mutex.
void start_thread(std::function<void()> body) {
  ExtensionThreadStarter custom;
  {
    std::lock_guard lock(starter_mutex);
    custom = starter();
  }
  if (custom) return custom(std::move(body));
  // By default the body runs on a detached thread, holding only its captured copies.
  std::thread(std::move(body)).detach();
}

// Every time it shows a page the window becomes a plain framed 440 x 640 window in front.
shell::Status present(shell::Window& window, const std::string& name) {
  using Step = std::function<shell::Status()>;
  // Run in order; the first failing step stops the rest, e.g. a failed `set_size` leaves the
  // window unshown and unfocused.
  const Step steps[] = {
      [&] { return window.set_fullscreen(false); },
      [&] { return window.unmaximize(); },
      [&] { return window.set_decorations(true); },
      [&] { return window.set_always_on_top(false); },
      [&] { return window.set_min_size(std::nullopt); },
      [&] { return window.set_title(name); },
      [&] {
        return window.set_size(shell::Size{440, 640});
      },
      [&] { return window.unminimize(); },
      [&] { return window.show(); },
      [&] { return window.focus(); },
  };
  for (const auto& step : steps)
    if (auto done = step(); !done) return done;
  return shell::ok();
}

}  // namespace

void set_extension_thread_starter(ExtensionThreadStarter s) {
  std::lock_guard lock(starter_mutex);
  starter() = std::move(s);
}

void show_extension_page(shell::App& app, const std::string& folder) {
  // Before the extensions are ready the folder is stored as the pending request, and a later
  // request replaces it.
  if (!extensions_ready()) {
    replace_pending_settings_request(folder);
    return;
  }
  auto state = app.try_state<MultiWindowState>();
  if (!state || !state->app_config.extensions_dir) return;

  std::optional<ExtensionInfo> info;
  // Every manifest is read until the folder matches; an unknown folder returns without a message.
  for (const auto& path : list_extension_folders(*state->app_config.extensions_dir)) {
    auto read = read_extension_info(path);
    if (read && read->folder == folder) {
      info = std::move(read);
      break;
    }
  }
  if (!info) return;

  const auto id = extension_id_of(folder);
  // No id means the folder was not added in this run.
  if (!id || !info->page) {
    shell::log_line("[Orlo] The extension " + folder + " has no page to show");
    return;
  }
  auto address = shell::Url::parse("chrome-extension://" + *id + "/" + *info->page);
  if (!address) return;
  // The handle, address and name are captured by value for the thread.
  start_thread([app = app.handle(), href = address->href(), name = info->name] {
    settings_window_thread(app, href, name);
  });
}

namespace {

// The one window: reused when it exists or is being built (a request that comes meanwhile
// waits for it), else built at the address.
shell::Result<shell::WindowHandle> page_window_at(const shell::AppHandle& app,
                                                  const std::string& address) {
  // Two attempts at most: a first build refused with `AlreadyExists` loops back to wait for the
  // other request's window, and a second attempt returns whatever it gets.
  for (int attempt = 0;; ++attempt) {
    if (auto window = app->wait_for_window(kExtensionPageLabel)) {
      // An existing window is navigated to the new address rather than rebuilt.
      if (auto opened = window->navigate(address); !opened) return opened.error();
      return window;
    }
    auto state = app->try_state<MultiWindowState>();
    if (!state) return shell::Error("the application state is not stored");
    auto built = build_app_window(
        *app, state->app_config, state->shell_config,
        WindowRequest{StartUrl::remote(address), std::nullopt, kExtensionPageLabel, true});
    // Another request reserved the label first: its window is reused.
    if (built || built.error().kind != shell::ErrorKind::AlreadyExists || attempt > 0) return built;
  }
}

}  // namespace

void settings_window_thread(const shell::AppHandle& app, const std::string& address,
                            const std::string& name) {
  auto window = page_window_at(app, address);
  if (!window) {
    shell::log_line("[Orlo] Failed to open the page of " + name + ": " + window.error().text);
    return;
  }
  // The window is presented only after it is open at the address.
  if (auto shown = present(**window, name); !shown)
    shell::log_line("[Orlo] Failed to open the page of " + name + ": " + shown.error().text);
}

}  // namespace orlo
