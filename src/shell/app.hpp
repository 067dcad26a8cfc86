// The application: the shell's view of the running program. Holds the backend, the windows by
// label, shared state by type, the hooks, the service plug-ins and the command gate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "shell/backend.hpp"
#include "shell/command.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"
#include "shell/services.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace orlo::shell {

class App;
using AppHandle = std::shared_ptr<App>;

using PageLoadHook = std::function<void(App&, const WindowHandle&, const PageLoadEvent&)>;
using CommandDispatcher = std::function<bool(CommandCall&)>;
using SetupHook = std::function<Status(App&)>;
using WindowEventHook = std::function<void(App&, const WindowHandle&, const WindowEvent&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
// The desktop asks the program to end (SIGTERM, SIGINT, SIGHUP); runs on the UI thread.
// Who asked the program to end: the desktop (a signal; the session is ending, nobody is asked)
// or the user from a page of the program's own (each page first has its say).
enum class QuitFrom { Desktop, User };
using QuitRequestHook = std::function<void(App&, QuitFrom)>;

// How long a thread waits for the UI thread to take up work it handed over.
inline constexpr std::chrono::seconds kUiThreadWaitLimit{30};

namespace detail {
// One hand-over to the UI thread, shared by the waiting thread and the posted closure.
template <class R>
struct UiCall {
  enum class Stage { Queued, Running, Done, CalledOff };
  std::mutex mutex;
  std::condition_variable changed;
  Stage stage = Stage::Queued;
  std::optional<R> answer;
};
}  // namespace detail

// What the extension runtime of a profile asks of the program. Unset, the requests fail.
struct ExtensionRequests {
  // Opens an address for an extension (its `tabs.create`): `done` gets the label of the
  // window that shows it, or none when it went elsewhere (the system browser).
  std::function<void(const std::string& extension_id, const std::string& url,
                     std::function<void(Result<std::optional<std::string>>)> done)>
      open_tab;
  // Shows the extension's options page (its `runtime.openOptionsPage`).
  std::function<Status(const std::string& extension_id)> open_options_page;
};

// A service plug-in: a name and what it does when the application is built (or, when added
// at run time, at once).
struct Plugin {
  std::string name;
  std::function<Status(App&)> init;
};

class App : public std::enable_shared_from_this<App> {
 public:
  App(std::unique_ptr<Backend> backend, Context context);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  AppHandle handle() { return shared_from_this(); }  // clone_app_handle
  Backend& backend() { return *backend_; }
  const Context& context() const { return context_; }
  Context& context() { return context_; }
  Runtime& runtime() { return backend_->runtime(); }
  Instant now() const { return backend_->runtime().now(); }  // monotonic_now

  // --- UI thread ---
  void post_to_ui_thread(std::function<void()> closure) { backend_->post(std::move(closure)); }
  bool is_ui_thread() const { return backend_->is_ui_thread(); }
  // Runs `work` on the UI thread and answers what it returned (at once when already there).
  // The closure owns its inputs and its answer travels back in shared state, so nothing of
  // the caller's frame is reached from the UI thread. Work the UI thread has not taken up
  // within `limit` (a stuck or ended event loop) is called off: it never runs and the answer
  // is an error. Work that has begun is always waited for, so a late result is neither lost
  // nor half applied. R is a Result or a Status.
  template <class R>
  R run_on_ui_thread(std::function<R()> work, std::chrono::milliseconds limit = kUiThreadWaitLimit);

  // --- async runtime ---
  void spawn_task(std::function<void()> task) { runtime().spawn(std::move(task)); }
  void spawn_task_after(Duration delay, std::function<void()> task) {
    runtime().spawn_after(delay, std::move(task));
  }

  // --- windows ---
  // Builds a window from its description; from any thread (the UI thread does the work). The
  // label is reserved while the window is built: a second build of the same label fails with
  // AlreadyExists, so no two windows ever share a label.
  Result<WindowHandle> build_window(const WindowDescription& description);
  WindowHandle find_window(const std::string& label) const;
  // The window with the label; when one is being built, waits (off the UI thread, at most
  // `limit`) for its build to end. Null when there is none.
  WindowHandle wait_for_window(const std::string& label,
                               std::chrono::milliseconds limit = kUiThreadWaitLimit) const;
  std::vector<WindowHandle> list_windows() const;  // in creation order
  std::optional<Monitor> primary_monitor();

  // --- shared state by type: stored once, then read ---
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    return state_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(value)).second;
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // --- trays ---
  Result<std::string> build_tray(const TrayDescription& description);
  // Takes the tray out of the notification area; false when there is none with that id.
  bool remove_tray_by_id(const std::string& id);
  // Whether the desktop shows one of the application's tray icons, so the user can reach hidden
  // windows through it. UI thread.
  bool tray_icon_shown() { return backend_->tray_icon_shown(); }

  // --- services ---
  NotificationService& notifications() { return backend_->notifications(); }
  OpenerService& opener() { return backend_->opener(); }
  Status add_plugin_at_runtime(Plugin plugin);
  const std::vector<std::string>& plugin_names() const { return plugin_names_; }
  // Saves the chosen geometry aspects of every window the geometry store admits.
  Status save_window_geometry(uint32_t flags);
  // The same for one window only.
  Status save_window_geometry(const WindowHandle& window, uint32_t flags);
  const LazyImage& default_window_icon() const { return context_.default_window_icon; }
  Result<Image> load_image_file(const std::string& path) { return backend_->load_image_file(path); }
  Result<Image> decode_image(std::string_view bytes, uint32_t max_edge) {
    return backend_->decode_image(bytes, max_edge);
  }

  // --- the command gate ---
  CommandAuthority& authority() { return *context_.authority; }

  // --- ending ---
  // Ends the event loop with the exit code after the exit run events.
  void exit(int exit_code);
  // Work that must end before the process does (files still being written): run in the order
  // added, once the event loop has ended.
  void on_loop_end(std::function<void()> step);
  void run_loop_end_steps();
  // The desktop or the user asked the program to end: the quit-request hook decides how (without
  // one, the program exits with 0). UI thread.
  void request_quit(QuitFrom from = QuitFrom::Desktop);

  // --- called by the backend ---
  void register_window(const WindowHandle& window);
  // Forgets a destroyed window; when it was the last one, the program exits with 0.
  void forget_window(const std::string& label);
  void emit_page_load(const WindowHandle& window, const PageLoadEvent& event);
  // Returns true when the hook prevented the close.
  bool emit_close_requested(const WindowHandle& window);
  void emit_window_event(const WindowHandle& window, const WindowEvent& event);
  // A page's command call, with the origin the channel proved. Answers exactly once.
  void handle_command(const WindowHandle& window, const CallOrigin& origin, const std::string& name,
                      Json args, Responder responder);
  // The same with the arguments as the channel carries them, JSON text: the gate judges the name
  // and origin before the text is looked at, and text over kMaxCallArgumentsBytes is refused
  // unparsed, so no page can stall the UI thread with arguments it may not even send.
  void handle_call(const WindowHandle& window, const CallOrigin& origin, const std::string& name,
                   std::string_view args_json, Responder responder);
  // Window-creation observers (the geometry store puts stored state back here).
  void on_window_created(std::function<void(const WindowHandle&)> observer);

  // --- lifecycle, used by AppBuilder/run_application and by tests on the fake backend ---
  Status init_plugins(std::vector<Plugin> plugins);
  // What the event loop does first: the Ready run event, then the set-up hook. A set-up error
  // is returned (run_application makes it fatal).
  Status start();
  int run(RunEventHandler on_run_event);

  PageLoadHook page_load_hook;
  CommandDispatcher command_dispatcher;
  SetupHook setup_hook;
  WindowEventHook window_event_hook;
  RunEventHandler run_event_handler;
  // Set once by the program's set-up, before the windows are built; read on the UI thread.
  ExtensionRequests extension_requests;
  QuitRequestHook quit_request_hook;

 private:
  Status admit_call(const WindowHandle& window, const CallOrigin& origin, const std::string& name);
  void run_admitted_command(const WindowHandle& window, const CallOrigin& origin,
                            const std::string& name, Json args, const Responder& responder);
  bool shell_command(const WindowHandle& window, const std::string& name, const Json& args,
                     const Responder& responder);

  std::unique_ptr<Backend> backend_;
  Context context_;
  mutable std::mutex windows_mutex_;
  mutable std::condition_variable builds_ended_;  // a reserved label was released
  std::vector<WindowHandle> windows_;
  std::set<std::string> labels_being_built_;
  std::vector<std::function<void(const WindowHandle&)>> window_created_observers_;
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::string> plugin_names_;
  std::optional<std::string> shell_tray_id_;
  bool exiting_ = false;
  std::mutex loop_end_mutex_;  // guards loop_end_steps_
  std::vector<std::function<void()>> loop_end_steps_;
};

class AppBuilder {
 public:
  AppBuilder& add_plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
  }
  AppBuilder& set_page_load_hook(PageLoadHook hook) {
    page_load_ = std::move(hook);
    return *this;
  }
  AppBuilder& set_command_dispatcher(CommandDispatcher d) {
    dispatcher_ = std::move(d);
    return *this;
  }
  AppBuilder& set_setup_hook(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  AppBuilder& set_window_event_hook(WindowEventHook hook) {
    window_event_ = std::move(hook);
    return *this;
  }
  AppBuilder& set_quit_request_hook(QuitRequestHook hook) {
    quit_request_ = std::move(hook);
    return *this;
  }
  std::vector<std::string> plugin_names() const;

  // Builds the application: initialises the plug-ins in order and creates the tray that the
  // compiled configuration names (without a menu).
  Result<AppHandle> build(std::unique_ptr<Backend> backend, Context context);

 private:
  std::vector<Plugin> plugins_;
  PageLoadHook page_load_;
  CommandDispatcher dispatcher_;
  SetupHook setup_;
  WindowEventHook window_event_;
  QuitRequestHook quit_request_;
};

template <class R>
R App::run_on_ui_thread(std::function<R()> work, std::chrono::milliseconds limit) {
  if (is_ui_thread()) return work();
  using Call = detail::UiCall<R>;
  using Stage = typename Call::Stage;
  auto call = std::make_shared<Call>();
  post_to_ui_thread([call, work = std::move(work)] {
    {
      std::lock_guard lock(call->mutex);
      if (call->stage == Stage::CalledOff) return;
      call->stage = Stage::Running;
    }
    R answer = work();
    {
      std::lock_guard lock(call->mutex);
      call->answer.emplace(std::move(answer));
      call->stage = Stage::Done;
    }
    call->changed.notify_all();
  });
  std::unique_lock lock(call->mutex);
  if (!call->changed.wait_for(lock, limit, [&] { return call->stage != Stage::Queued; })) {
    call->stage = Stage::CalledOff;
    return Error("the UI thread did not answer");
  }
  call->changed.wait(lock, [&] { return call->stage == Stage::Done; });
  return std::move(*call->answer);
}

// Runs the event loop; the set-up hook runs once inside it. A set-up error is fatal ("Failed to
// setup app: " and the text). Ends the process with the loop's exit code.
[[noreturn]] void run_application(const AppHandle& app, RunEventHandler on_run_event);

// The backend this program is linked with (gtk for the program, fake for tests).
std::unique_ptr<Backend> make_default_backend();

}  // namespace orlo::shell
