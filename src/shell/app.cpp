/*
 * Runs the application. It owns the backend and a context holding the command authority, tracks
 * open windows and routes calls from pages. Window, tray and monitor work goes to the UI thread
 * through run_on_ui_thread. The window list, the labels being built and the creation observers are
 * guarded by windows_mutex_, and builds_ended_ wakes threads waiting for a build to end. A page
 * call passes through handle_call or handle_command, then admit_call for the authority check, then
 * run_admitted_command, which tries the built-in shell and window commands before the dispatcher.
 * run starts the backend loop, whose first step calls start; run_application then runs the
 * loop-end steps and ends the process.
 */
#include "shell/app.hpp"

#include <algorithm>

#include "shell/json_text.hpp"
#include "shell/log.hpp"
#include "shell/open_rule.hpp"
#include "shell/start_marks.hpp"

namespace orlo::shell {

App::App(std::unique_ptr<Backend> backend, Context context)
    : backend_(std::move(backend)), context_(std::move(context)) {
  // The context always ends up holding an authority; a default one has no entries and refuses
  // every call until capabilities are added.
  if (!context_.authority) context_.authority = std::make_shared<CommandAuthority>();
}

App::~App() = default;

Result<WindowHandle> App::build_window(const WindowDescription& description) {
  {
    std::lock_guard lock(windows_mutex_);
    // A label is reserved under the lock before the build starts. A second build of the same label
    // fails with AlreadyExists even though the first window is not yet in `windows_`.
    const bool taken = labels_being_built_.contains(description.label) ||
                       std::any_of(windows_.begin(), windows_.end(), [&](const WindowHandle& w) {
                         return w->label() == description.label;
                       });
    if (taken)
      return Error("a window with the label \"" + description.label + "\" already exists",
                   ErrorKind::AlreadyExists);
    labels_being_built_.insert(description.label);
  }
  // The lock is not held during the UI-thread build, so code on that thread can take
  // windows_mutex_ without deadlock.
  auto built = run_on_ui_thread<Result<WindowHandle>>(
      [self = handle(), description] { return self->backend_->create_window(*self, description); });
  // Observers are copied under the lock and called outside it, so an observer can call find_window
  // or on_window_created. When the build fails the copy stays empty and no observer runs.
  std::vector<std::function<void(const WindowHandle&)>> observers;
  if (built) {
    std::lock_guard lock(windows_mutex_);
    observers = window_created_observers_;
  }
  for (auto& observer : observers) observer(built.value());
  {
    std::lock_guard lock(windows_mutex_);
    // The reservation is released whether or not the build succeeded, and waiters are then woken
    // so they check again.
    labels_being_built_.erase(description.label);
  }
  builds_ended_.notify_all();
  return built;
}

WindowHandle App::find_window(const std::string& label) const {
  std::lock_guard lock(windows_mutex_);
  for (const auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

// The wait ends when the label is no longer reserved or `limit` passes, whichever comes first. A
// label that is not being built returns at once. After a timeout the lookup can still return null.
WindowHandle App::wait_for_window(const std::string& label, std::chrono::milliseconds limit) const {
  std::unique_lock lock(windows_mutex_);
  // The UI thread builds windows itself, so it never waits for one.
  if (!is_ui_thread())
    builds_ended_.wait_for(lock, limit, [&] { return !labels_being_built_.contains(label); });
  for (const auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

std::vector<WindowHandle> App::list_windows() const {
  std::lock_guard lock(windows_mutex_);
  // Returns a copy, so callers can iterate while other threads add or remove windows.
  return windows_;
}

// A backend error is treated the same as having no primary monitor.
std::optional<Monitor> App::primary_monitor() {
  return run_on_ui_thread<Result<std::optional<Monitor>>>(
             [self = handle()] { return self->backend_->primary_monitor(); })
      .value_or(std::nullopt);
}

void App::register_window(const WindowHandle& window) {
  std::lock_guard lock(windows_mutex_);
  windows_.push_back(window);
}

void App::forget_window(const std::string& label) {
  bool none_left = false;
  {
    std::lock_guard lock(windows_mutex_);
    // Every window with this label is removed.
    const auto removed =
        std::erase_if(windows_, [&](const WindowHandle& w) { return w->label() == label; });
    // `none_left` is true only when this call removed something. Forgetting an unknown label while
    // the list is empty does not exit.
    none_left = removed > 0 && windows_.empty();
  }
  // With its last window closed nothing can bring the program back (a second start or the
  // tray would find no window to show), so it ends, as desktop programs do.
  if (none_left) exit(0);
}

void App::on_window_created(std::function<void(const WindowHandle&)> observer) {
  std::lock_guard lock(windows_mutex_);
  window_created_observers_.push_back(std::move(observer));
}

Result<std::string> App::build_tray(const TrayDescription& description) {
  return run_on_ui_thread<Result<std::string>>(
      [self = handle(), description] { return self->backend_->build_tray(*self, description); });
}

// A backend error is reported as false, the same as a tray that was not removed.
bool App::remove_tray_by_id(const std::string& id) {
  return run_on_ui_thread<Result<bool>>(
             [self = handle(), id] { return self->backend_->remove_tray(id); })
      .value_or(false);
}

// Unlike init_plugins, the name is recorded only when init succeeds; a plugin with no init always
// counts as a success.
Status App::add_plugin_at_runtime(Plugin plugin) {
  auto status = plugin.init ? plugin.init(*this) : ok();
  if (status) plugin_names_.push_back(plugin.name);
  return status;
}

// Each name is recorded before its init runs. The first failure stops the loop, so the failing
// plugin is listed and later plugins are neither listed nor initialised.
Status App::init_plugins(std::vector<Plugin> plugins) {
  for (auto& plugin : plugins) {
    plugin_names_.push_back(plugin.name);
    if (plugin.init) {
      auto status = plugin.init(*this);
      if (!status) return Error("plugin " + plugin.name + ": " + status.error().text);
    }
  }
  return ok();
}

void App::emit_page_load(const WindowHandle& window, const PageLoadEvent& event) {
  if (page_load_hook) page_load_hook(*this, window, event);
}

// The hook can set `prevented` through the pointer in the event; with no hook the close is never
// prevented.
bool App::emit_close_requested(const WindowHandle& window) {
  bool prevented = false;
  WindowEvent event{WindowEventKind::CloseRequested, &prevented};
  if (window_event_hook) window_event_hook(*this, window, event);
  return prevented;
}

void App::emit_window_event(const WindowHandle& window, const WindowEvent& event) {
  if (window_event_hook) window_event_hook(*this, window, event);
}

Status App::admit_call(const WindowHandle& window, const CallOrigin& origin,
                       const std::string& name) {
  // A call with no window is checked against the empty label.
  const std::string label = window ? window->label() : std::string();
  return authority().check(name, origin, label);
}

void App::handle_command(const WindowHandle& window, const CallOrigin& origin,
                         const std::string& name, Json args, Responder responder) {
  if (auto admitted = admit_call(window, origin, name); !admitted) {
    responder.respond(admitted.error());
    return;
  }
  run_admitted_command(window, origin, name, std::move(args), responder);
}

void App::handle_call(const WindowHandle& window, const CallOrigin& origin, const std::string& name,
                      std::string_view args_json, Responder responder) {
  if (auto admitted = admit_call(window, origin, name); !admitted) {
    responder.respond(admitted.error());
    return;
  }
  // The size is checked after admission and before parsing, so a refused call is never parsed and
  // an oversized one is never parsed either.
  if (args_json.size() > kMaxCallArgumentsBytes) {
    responder.respond(Error("the arguments of command " + name + " are " +
                                std::to_string(args_json.size()) + " bytes long; at most " +
                                std::to_string(kMaxCallArgumentsBytes) + " are taken",
                            ErrorKind::InvalidInput));
    return;
  }
  auto args = parse_json(args_json);
  if (!args) {
    std::string text = "invalid arguments for command " + name;
    // The parser's own text is added only when too-deep nesting is the cause; any other parse
    // error gives the short message.
    if (json_nests_too_deep(args_json)) text += ": " + args.error().text;
    responder.respond(Error(text, ErrorKind::InvalidInput));
    return;
  }
  run_admitted_command(window, origin, name, std::move(*args), responder);
}

void App::run_admitted_command(const WindowHandle& window, const CallOrigin& origin,
                               const std::string& name, Json args, const Responder& responder) {
  // Built-in commands run first, so a dispatcher command with the same name is never reached.
  if (shell_command(window, name, args, responder)) return;
  if (command_dispatcher) {
    CommandCall call{name, std::move(args), window, handle(), responder, origin};
    // A dispatcher that returns false did not handle the call, which then falls through to "not
    // found".
    if (command_dispatcher(call)) return;
  }
  responder.respond(Error("Command " + name + " not found"));
}

namespace {

Result<Json> theme_name(Result<Theme> theme) {
  if (!theme) return theme.error();
  return Json(*theme == Theme::Dark ? "dark" : "light");
}

Result<Json> as_null(Status status) {
  if (!status) return status.error();
  return Json(nullptr);
}

}  // namespace

bool App::shell_command(const WindowHandle& caller, const std::string& name, const Json& args,
                        const Responder& responder) {
  // The path must be a string and must pass shell_open_allowed before the opener is asked. Each
  // outcome answers the call and returns true.
  if (name == kShellOpenCommand) {
    if (!args.contains("path") || !args["path"].is_string()) {
      responder.respond(Error("command shell_open missing required key path"));
      return true;
    }
    const std::string path = args["path"].get<std::string>();
    if (!shell_open_allowed(path)) {
      responder.respond(Error("Not allowed to open path " + path));
      return true;
    }
    responder.respond(as_null(opener().open_url(path)));
    return true;
  }
  const std::string prefix = kShellWindowCommandPrefix;
  // `rfind(prefix, 0)` tests whether `name` starts with the prefix; any other name is left to the
  // dispatcher.
  if (name.rfind(prefix, 0) != 0) return false;
  const std::string command = name.substr(prefix.size());

  WindowHandle target = caller;
  // Only a string `label` redirects the command to another window; a label of another type is
  // ignored and the caller is used.
  if (args.contains("label") && args["label"].is_string()) {
    target = find_window(args["label"].get<std::string>());
    if (!target) {
      responder.respond(Error("window not found"));
      return true;
    }
  }
  // This covers a call that has no window and no `label`.
  if (!target) {
    responder.respond(Error("window not found"));
    return true;
  }
  const Json value = args.contains("value") ? args["value"] : Json();
  // A missing or non-boolean `value` falls back to a default, which is false for set_fullscreen
  // and true for set_resizable.
  auto flag = [&](bool fallback) { return value.is_boolean() ? value.get<bool>() : fallback; };

  if (command == "close") {
    responder.respond(as_null(target->close()));
  } else if (command == "start_dragging") {
    responder.respond(as_null(target->start_dragging()));
  } else if (command == "is_fullscreen") {
    auto full = target->is_fullscreen();
    responder.respond(full ? Result<Json>(Json(*full)) : Result<Json>(full.error()));
  } else if (command == "set_fullscreen") {
    responder.respond(as_null(target->set_fullscreen(flag(false))));
  } else if (command == "toggle_maximize") {
    responder.respond(as_null(target->toggle_maximize()));
  } else if (command == "maximize") {
    responder.respond(as_null(target->maximize()));
  } else if (command == "minimize") {
    responder.respond(as_null(target->minimize()));
  } else if (command == "set_resizable") {
    responder.respond(as_null(target->set_resizable(flag(true))));
  } else if (command == "theme") {
    responder.respond(theme_name(target->theme()));
  } else {
    return false;
  }
  return true;
}

Status App::save_window_geometry(uint32_t flags) {
  // Both overloads fail unless a GeometryStore has been registered as state.
  auto store = try_state<GeometryStore>();
  if (!store) return Error("the window-geometry store is not registered");
  return store->save(*this, flags);
}

Status App::save_window_geometry(const WindowHandle& window, uint32_t flags) {
  auto store = try_state<GeometryStore>();
  if (!store) return Error("the window-geometry store is not registered");
  return store->save_window(window, flags);
}

void App::exit(int exit_code) {
  post_to_ui_thread([self = handle(), exit_code] {
    // The flag is read and set on the UI thread, so only the first exit runs the handlers and
    // quits the loop, and its exit code is the one used.
    if (self->exiting_) return;
    self->exiting_ = true;
    // ExitRequested is always sent before Exit, and the handler is checked again before each one.
    if (self->run_event_handler)
      self->run_event_handler(*self, RunEvent{RunEventKind::ExitRequested, exit_code});
    if (self->run_event_handler)
      self->run_event_handler(*self, RunEvent{RunEventKind::Exit, exit_code});
    self->backend_->quit_loop(exit_code);
  });
}

void App::on_loop_end(std::function<void()> step) {
  std::lock_guard lock(loop_end_mutex_);
  loop_end_steps_.push_back(std::move(step));
}

// The steps are swapped out under the lock and run outside it. A step that registers another step
// adds it to the new list, and this call does not run it.
void App::run_loop_end_steps() {
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(loop_end_mutex_);
    steps.swap(loop_end_steps_);
  }
  for (auto& step : steps) step();
}

// With no quit hook, a quit request ends the program with code 0.
void App::request_quit(QuitFrom from) {
  if (quit_request_hook)
    quit_request_hook(*this, from);
  else
    exit(0);
}

// Ready is sent before the setup hook, and a setup failure is returned to the caller.
Status App::start() {
  start_mark("event loop running");
  if (run_event_handler) run_event_handler(*this, RunEvent{RunEventKind::Ready, 0});
  if (setup_hook) return setup_hook(*this);
  return ok();
}

int App::run(RunEventHandler on_run_event) {
  run_event_handler = std::move(on_run_event);
  // The watcher holds only a weak pointer, so it does not keep the App alive, and a signal after
  // the App is gone does nothing.
  backend_->watch_quit_signals([self = weak_from_this()] {
    if (auto app = self.lock()) app->request_quit();
  });
  // start runs as the loop's first step; a failure in it stops the program through fatal_stop with
  // the setup error.
  return backend_->run_loop([this] {
    if (auto status = start(); !status) fatal_stop("Failed to setup app: " + status.error().text);
  });
}

std::vector<std::string> AppBuilder::plugin_names() const {
  std::vector<std::string> names;
  for (const auto& p : plugins_) names.push_back(p.name);
  return names;
}

// The builder's hooks are moved into the app. Plugins are initialised before the tray is built,
// and a failure in either returns an error and drops the app.
Result<AppHandle> AppBuilder::build(std::unique_ptr<Backend> backend, Context context) {
  if (!backend) return Error("no backend");
  auto app = std::make_shared<App>(std::move(backend), std::move(context));
  app->page_load_hook = std::move(page_load_);
  app->command_dispatcher = std::move(dispatcher_);
  app->setup_hook = std::move(setup_);
  app->window_event_hook = std::move(window_event_);
  app->quit_request_hook = std::move(quit_request_);
  if (auto status = app->init_plugins(std::move(plugins_)); !status) return status.error();
  // The configured tray goes straight to the backend rather than through build_tray's UI-thread
  // hop.
  if (const auto& tray = app->context().config.tray_icon) {
    TrayDescription description;
    description.id = tray->id;
    description.icon = app->context().tray_image;
    if (auto built = app->backend().build_tray(*app, description); !built)
      return Error("failed to build the tray icon: " + built.error().text);
  }
  return app;
}

// The loop-end steps run after the event loop returns and before the process ends with the loop's
// code.
void run_application(const AppHandle& app, RunEventHandler on_run_event) {
  int code = app->run(std::move(on_run_event));
  app->run_loop_end_steps();
  exit_process(code);
}

}  // namespace orlo::shell
