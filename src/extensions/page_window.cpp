#include "extensions/page_window.hpp"

#include <optional>

#include "app/state.hpp"
#include "app/window/builder.hpp"
#include "extensions/extension_folders.hpp"
#include "extensions/extension_state.hpp"
#include "shell/log.hpp"
#include "shell/url/url.hpp"

namespace orlo {

namespace {

// Every time it shows a page the window becomes a plain framed 440 x 640 window in front.
shell::Status present(shell::Window& window, const std::string& name) {
  using Step = std::function<shell::Status()>;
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

void show_extension_page(shell::App& app, const std::string& folder) {
  auto extensions = extension_state(app);
  if (!extensions) return;
  if (!extensions->ready()) {
    extensions->replace_pending_request(folder);
    return;
  }
  auto state = app.try_state<MultiWindowState>();
  if (!state || !state->app_config.extensions_dir) return;

  std::optional<ExtensionInfo> info;
  for (const auto& path : list_extension_folders(*state->app_config.extensions_dir)) {
    auto read = read_extension_info(path);
    if (read && read->folder == folder) {
      info = std::move(read);
      break;
    }
  }
  if (!info) return;

  const auto id = extensions->id_of(folder);
  if (!id || !info->page) {
    shell::log_line("[Orlo] The extension " + folder + " has no page to show");
    return;
  }
  auto address = shell::Url::parse("chrome-extension://" + *id + "/" + *info->page);
  if (!address) return;
  open_extension_page_window(app, address->href(), info->name);
}

shell::Status show_options_page(shell::App& app, const std::string& extension_id) {
  auto extensions = extension_state(app);
  auto state = app.try_state<MultiWindowState>();
  if (!extensions || !state || !state->app_config.extensions_dir)
    return shell::Error("the program has no extensions");
  std::optional<std::string> folder;
  for (const auto& [name, id] : extensions->ids())
    if (id == extension_id) folder = name;
  if (!folder) return shell::Error("the extension was not added");
  for (const auto& path : list_extension_folders(*state->app_config.extensions_dir)) {
    if (folder_key(path) != *folder) continue;
    auto info = read_extension_info(path);
    if (!info || !info->options_page) break;
    auto address =
        shell::Url::parse("chrome-extension://" + extension_id + "/" + *info->options_page);
    if (!address) break;
    open_extension_page_window(app, address->href(), info->name);
    return shell::ok();
  }
  return shell::Error("Could not create an options page.");
}

void open_extension_page_window(shell::App& app, const std::string& address,
                                const std::string& name, std::function<void(shell::Status)> done) {
  std::weak_ptr<shell::App> weak = app.weak_from_this();
  app.spawn_task([weak, address, name, done] {
    auto app = weak.lock();
    if (!app) return;
    auto shown = settings_window_thread(app, address, name);
    if (done) app->post_to_ui_thread([done, shown] { done(shown); });
  });
}

namespace {

// The one window: reused when it exists or is being built (a request that comes meanwhile
// waits for it), else built at the address.
shell::Result<shell::WindowHandle> page_window_at(const shell::AppHandle& app,
                                                  const std::string& address) {
  for (int attempt = 0;; ++attempt) {
    if (auto window = app->wait_for_window(kExtensionPageLabel)) {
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

shell::Status settings_window_thread(const shell::AppHandle& app, const std::string& address,
                                     const std::string& name) {
  auto window = page_window_at(app, address);
  shell::Status shown = window ? present(**window, name) : shell::Status(window.error());
  if (!shown)
    shell::log_line("[Orlo] Failed to open the page of " + name + ": " + shown.error().text);
  return shown;
}

}  // namespace orlo
