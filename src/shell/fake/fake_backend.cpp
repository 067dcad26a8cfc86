/*
 * Implements the in-memory test backend: each fake records its calls in public vectors and
 * counters, and fails when its fail_with text is set. Asynchronous completions (extension adds,
 * lists and removals, hidden views, hidden script results, native web view steps) go through
 * FakeBackend::post into a mutex-guarded queue. drain runs that queue and FakeRuntime's due timers
 * in turn until both are empty. Time moves only through FakeBackend::advance, which steps the fake
 * clock from one due timer to the next. Windows are registered with the App on creation and report
 * page loads, close requests and destruction back to it through test drivers such as finish_load
 * and request_close.
 */
#include "shell/fake/fake_backend.hpp"

#include <algorithm>

namespace orlo::shell::fake {

namespace {
// Turns an optional failure text into a Status: an error carrying that text when set, success
// otherwise. The fake operations check it first, so a test makes a call fail by setting fail_with.
Status fail_if(const std::optional<std::string>& fail_with) {
  if (fail_with) return Error(*fail_with);
  return ok();
}
}  // namespace

// --- native web view ---
FakeNativeWebView::FakeNativeWebView() = default;
FakeNativeWebView::~FakeNativeWebView() = default;

// When attached to a window, the address also becomes the window's current address, so source()
// and the window's url() agree afterwards.
Status FakeNativeWebView::navigate(const std::string& url) {
  if (auto s = fail_if(fail_with); !s) return s;
  navigations.push_back(url);
  if (window) window->current_url = url;
  return ok();
}
Status FakeNativeWebView::reload() {
  if (auto s = fail_if(fail_with); !s) return s;
  ++reloads;
  return ok();
}
Status FakeNativeWebView::go_back() {
  if (auto s = fail_if(fail_with); !s) return s;
  ++backs;
  return ok();
}
Status FakeNativeWebView::go_forward() {
  if (auto s = fail_if(fail_with); !s) return s;
  ++forwards;
  return ok();
}
Status FakeNativeWebView::set_password_autosave(bool enabled) {
  if (auto s = fail_if(fail_with); !s) return s;
  password_autosave = enabled;
  return ok();
}
// Handlers accumulate: registering twice means crash() runs both.
Status FakeNativeWebView::on_process_failed(std::function<Status(ProcessFailedKind)> handler) {
  if (auto s = fail_if(fail_with); !s) return s;
  process_failed_handlers.push_back(std::move(handler));
  return ok();
}
Status FakeNativeWebView::on_window_close_requested(std::function<void()> handler) {
  if (auto s = fail_if(fail_with); !s) return s;
  close_requested_handlers.push_back(std::move(handler));
  return ok();
}
Status FakeNativeWebView::on_download_starting(std::function<void(DownloadStarting&)> handler) {
  if (auto s = fail_if(fail_with); !s) return s;
  download_handlers.push_back(std::move(handler));
  return ok();
}
Status FakeNativeWebView::on_load_failed(std::function<bool(const LoadFailure&)> handler) {
  if (auto s = fail_if(fail_with); !s) return s;
  load_failed_handlers.push_back(std::move(handler));
  return ok();
}
// The page's address also becomes the window's current address, as if the error page committed at
// once.
Status FakeNativeWebView::show_error_page(const std::string& html, const std::string& address) {
  if (auto s = fail_if(fail_with); !s) return s;
  error_pages.push_back({html, address});
  if (window) window->current_url = address;
  return ok();
}
Status FakeNativeWebView::show_unreachable_page(const std::string& html,
                                                const std::string& address) {
  // A fail_with error returns here before the flag is set; otherwise the entry just appended is
  // marked retried.
  TRY(show_error_page(html, address));
  error_pages.back().retried = true;
  return ok();
}
// Without an attached window the source is empty.
std::string FakeNativeWebView::source() { return window ? window->current_url : std::string(); }
void FakeNativeWebView::execute_script(const std::string& script,
                                       std::function<void(Result<std::string>)> done) {
  // Completes synchronously, unlike the hidden web view: done runs before the call returns, with
  // fail_with's error or script_result, and a null done is skipped. The script is recorded even
  // when it fails.
  executed_scripts.push_back(script);
  if (fail_with) {
    if (done) done(Error(*fail_with));
    return;
  }
  if (done) done(script_result);
}

Result<WebViewProfile> FakeNativeWebView::profile() {
  if (profile_error) return Error(*profile_error);
  return fake_profile;
}

std::string FakeNativeWebView::extension_id_for(const std::string& folder) {
  // Example: "/ext/dark-mode" gives "id-dark-mode"; a folder without a slash is used whole, so
  // "abc" gives "id-abc".
  const auto slash = folder.find_last_of('/');
  return "id-" + (slash == std::string::npos ? folder : folder.substr(slash + 1));
}

Status FakeNativeWebView::add_browser_extension(const std::string& folder,
                                                std::function<void(Result<std::string>)> done) {
  added_folders.push_back(folder);
  const std::string id = extension_id_for(folder);
  // Strips the three-character "id-" prefix, giving back the folder's last component, which keys
  // both error maps.
  const std::string name = id.substr(3);
  // add_call_errors fails the call itself and nothing is posted; add_errors lets the call succeed
  // and makes the completion report the failure. The folder is already in added_folders in both
  // cases.
  if (auto it = add_call_errors.find(name); it != add_call_errors.end()) return Error(it->second);
  std::optional<std::string> error;
  if (auto it = add_errors.find(name); it != add_errors.end()) error = it->second;
  // The id enters the profile only once, so adding the same folder twice still lists it once. The
  // completion captures this, so the web view must outlive it.
  auto complete = [this, id, error, done = std::move(done)] {
    if (error) return done(Error(*error));
    if (std::find(profile_extensions.begin(), profile_extensions.end(), id) ==
        profile_extensions.end())
      profile_extensions.push_back(id);
    done(id);
  };
  // With hold_adds set, completions wait until finish_held_adds; otherwise they run on the next
  // drain.
  if (hold_adds)
    held_adds.push_back(std::move(complete));
  else
    backend->post(std::move(complete));
  return ok();
}

void FakeNativeWebView::finish_held_adds() {
  // Moving the list out first means an add made from inside a completion lands in held_adds rather
  // than in the vector being iterated; clear leaves it empty, since a moved-from vector's contents
  // are not guaranteed.
  auto adds = std::move(held_adds);
  held_adds.clear();
  for (auto& add : adds) add();
}

Status FakeNativeWebView::list_browser_extensions(
    std::function<void(Result<std::vector<std::string>>)> done) {
  // list_call_error fails the call, list_error the posted completion. The list is copied when the
  // completion runs, so adds finished earlier in the same drain are included.
  if (list_call_error) return Error(*list_call_error);
  backend->post([this, done = std::move(done)] {
    if (list_error) return done(Error(*list_error));
    done(profile_extensions);
  });
  return ok();
}

Status FakeNativeWebView::remove_browser_extension(const std::string& id,
                                                   std::function<void(Status)> done) {
  // Removal never fails the call itself; a remove_errors entry for the id makes the completion
  // report failure and leaves the profile unchanged. Removing an id that is not in the profile
  // still succeeds and is recorded.
  backend->post([this, id, done = std::move(done)] {
    if (auto it = remove_errors.find(id); it != remove_errors.end()) return done(Error(it->second));
    std::erase(profile_extensions, id);
    removed_extensions.push_back(id);
    done(ok());
  });
  return ok();
}

Status FakeNativeWebView::create_hidden_webview(
    const WebViewProfile& profile, std::function<void(Result<HiddenWebViewHandle>)> done) {
  // hidden_call_error fails the call, hidden_error the completion. Each successful completion
  // makes a new view sharing this backend, kept in hidden_views so a test can reach it.
  if (hidden_call_error) return Error(*hidden_call_error);
  backend->post([this, profile, done = std::move(done)] {
    if (hidden_error) return done(Error(*hidden_error));
    auto view = std::make_shared<FakeHiddenWebView>();
    view->profile = profile;
    view->backend = backend;
    hidden_views.push_back(view);
    done(HiddenWebViewHandle(view));
  });
  return ok();
}

// --- hidden web view ---
Status FakeHiddenWebView::navigate(const std::string& url) {
  // Once closed, every operation fails, a second close included.
  if (closed) return Error("the hidden web view is closed");
  if (auto s = fail_if(fail_with); !s) return s;
  navigations.push_back(url);
  return ok();
}

Status FakeHiddenWebView::execute_script(const std::string& script,
                                         std::function<void(Result<std::string>)> done) {
  if (closed) return Error("the hidden web view is closed");
  if (auto s = fail_if(fail_with); !s) return s;
  executed_scripts.push_back(script);
  // The answer is computed at call time, not when the completion runs; without an answer function
  // the result is the text "null". done sees it only on a later drain.
  Result<std::string> result = answer ? answer(script) : Result<std::string>(std::string("null"));
  backend->post([result = std::move(result), done = std::move(done)] {
    if (done) done(result);
  });
  return ok();
}

Status FakeHiddenWebView::close() {
  if (closed) return Error("the hidden web view is closed");
  closed = true;
  return ok();
}

// --- window ---
FakeWindow::FakeWindow(FakeBackend& backend, App& app, WindowDescription d)
    : description(std::move(d)), backend_(backend), app_(app) {
  // Copies the description's initial state into the fields a test inspects.
  visible = description.visible;
  maximized = description.maximized;
  fullscreen = description.fullscreen;
  decorated = description.decorations;
  always_on_top = description.always_on_top;
  resizable = description.resizable;
  current_title = description.title;
  current_theme = description.theme;
  if (description.inner_size) size = *description.inner_size;
  min_size = description.min_inner_size;
  current_url = description.start_url;
  // A window starts focused only when it is asked to be focused and is visible too.
  focused = description.focused && description.visible;
  // Links the embedded native web view back to this window and backend, so its navigations update
  // current_url and its completions can be posted.
  native.window = this;
  native.backend = &backend;
}

Status FakeWindow::check() const {
  // A destroyed window fails every operation with this text before fail_with is consulted.
  if (destroyed) return Error("window destroyed");
  return fail_if(fail_with);
}

// Defines a parameterless operation that runs check and then a one-statement body;
// start_dragging's body does nothing, so it only reports check's result.
#define FAKE_OP(name, body)             \
  Status FakeWindow::name() {           \
    if (auto s = check(); !s) return s; \
    body;                               \
    return ok();                        \
  }
FAKE_OP(show, visible = true)
FAKE_OP(hide, visible = false)
FAKE_OP(focus, focused = true)
FAKE_OP(minimize, minimized = true)
FAKE_OP(unminimize, minimized = false)
FAKE_OP(maximize, maximized = true)
FAKE_OP(unmaximize, maximized = false)
FAKE_OP(toggle_maximize, maximized = !maximized)
FAKE_OP(start_dragging, (void)0)
FAKE_OP(reload, ++reloads)
#undef FAKE_OP

Status FakeWindow::set_fullscreen(bool on) {
  if (auto s = check(); !s) return s;
  fullscreen = on;
  return ok();
}
Result<bool> FakeWindow::is_fullscreen() {
  if (auto s = check(); !s) return s.error();
  return fullscreen;
}
Status FakeWindow::set_decorations(bool on) {
  if (auto s = check(); !s) return s;
  decorated = on;
  return ok();
}
Status FakeWindow::set_always_on_top(bool on) {
  if (auto s = check(); !s) return s;
  always_on_top = on;
  return ok();
}
Status FakeWindow::set_resizable(bool on) {
  if (auto s = check(); !s) return s;
  resizable = on;
  return ok();
}
Status FakeWindow::set_size(Size logical) {
  if (auto s = check(); !s) return s;
  size = logical;
  return ok();
}
Status FakeWindow::set_min_size(std::optional<Size> logical) {
  if (auto s = check(); !s) return s;
  min_size = logical;
  return ok();
}
Status FakeWindow::set_title(const std::string& t) {
  if (auto s = check(); !s) return s;
  current_title = t;
  return ok();
}
Result<std::string> FakeWindow::title() {
  if (auto s = check(); !s) return s.error();
  return current_title;
}
Status FakeWindow::set_theme(std::optional<Theme> t) {
  if (auto s = check(); !s) return s;
  current_theme = t;
  return ok();
}
Result<Theme> FakeWindow::theme() {
  if (auto s = check(); !s) return s.error();
  // With no theme set, Light is reported.
  return current_theme.value_or(Theme::Light);
}
Status FakeWindow::set_icon(const LazyImage& image) {
  if (auto s = check(); !s) return s;
  // A rejected image leaves the previous icon in place and is not counted in icon_sets.
  if (!image) return Error("the icon image is empty or malformed", ErrorKind::InvalidInput);
  icon = *image;
  ++icon_sets;
  return ok();
}
Status FakeWindow::set_badge_count(std::optional<int64_t> count) {
  if (auto s = check(); !s) return s;
  // A count and the flag exclude each other: setting one clears the other.
  badge = count;
  badge_flag = false;
  return ok();
}
Status FakeWindow::set_badge_flag() {
  if (auto s = check(); !s) return s;
  badge.reset();
  badge_flag = true;
  return ok();
}
Result<bool> FakeWindow::is_visible() {
  if (auto s = check(); !s) return s.error();
  return visible;
}
Result<bool> FakeWindow::is_minimized() {
  if (auto s = check(); !s) return s.error();
  return minimized;
}
Result<bool> FakeWindow::is_maximized() {
  if (auto s = check(); !s) return s.error();
  return maximized;
}
Status FakeWindow::close() {
  if (auto s = check(); !s) return s;
  // Goes through request_close, so the close hook can cancel it as it can a user's request; a
  // cancelled close still returns success.
  request_close();
  return ok();
}
Result<WindowGeometry> FakeWindow::geometry() {
  if (auto s = check(); !s) return s.error();
  // Position comes from geometry_state; size and the window-state flags come from the live fields,
  // which override whatever geometry_state holds.
  WindowGeometry g = geometry_state;
  g.width = size.width;
  g.height = size.height;
  g.maximized = maximized;
  g.visible = visible;
  g.decorated = decorated;
  g.fullscreen = fullscreen;
  return g;
}
Status FakeWindow::apply_geometry(const WindowGeometry& g, uint32_t flags) {
  if (auto s = check(); !s) return s;
  // Only the parts named in flags are applied. Example: kSize|kVisible with width 800, height 600
  // and visible false sets the size to 800x600 and hides the window, leaving position and the rest
  // as they were.
  if (flags & geometry_flags::kSize) size = {g.width, g.height};
  if (flags & geometry_flags::kPosition) {
    geometry_state.x = g.x;
    geometry_state.y = g.y;
  }
  if (flags & geometry_flags::kMaximized) maximized = g.maximized;
  if (flags & geometry_flags::kVisible) visible = g.visible;
  if (flags & geometry_flags::kDecorations) decorated = g.decorated;
  if (flags & geometry_flags::kFullscreen) fullscreen = g.fullscreen;
  return ok();
}
Result<uintptr_t> FakeWindow::native_handle() {
  if (auto s = check(); !s) return s.error();
  // The window object's own address serves as a distinct native handle.
  return reinterpret_cast<uintptr_t>(this);
}
Status FakeWindow::navigate(const std::string& target) {
  if (auto s = check(); !s) return s;
  navigations.push_back(target);
  current_url = target;
  return ok();
}
Status FakeWindow::set_zoom(double factor) {
  if (auto s = check(); !s) return s;
  zoom = factor;
  return ok();
}
Result<std::string> FakeWindow::url() {
  if (auto s = check(); !s) return s.error();
  return current_url;
}
Status FakeWindow::eval(const std::string& script) {
  if (auto s = check(); !s) return s;
  evals.push_back(script);
  return ok();
}
void FakeWindow::cookies_for_url(const std::string&,
                                 std::function<void(Result<std::vector<Cookie>>)> done) {
  // The URL is ignored: every lookup answers the window's cookies. A held lookup copies them at
  // call time, so later changes to cookies are not seen when the test runs it.
  if (auto s = check(); !s) return done(s.error());
  if (hold_cookie_lookups)
    return held_cookie_lookups.push_back([done, cookies = cookies] { done(cookies); });
  done(cookies);
}
Status FakeWindow::with_native_webview(std::function<void(NativeWebView&)> step) {
  if (destroyed || !native_available) return Error("the web view is not available");
  // The step runs on the next drain, not now; the captured shared_ptr keeps the window alive until
  // then, and a window destroyed meanwhile skips the step.
  backend_.post([this, self = shared_from_this(), step = std::move(step)] {
    if (!destroyed) step(native);
  });
  return ok();
}

void FakeWindow::finish_load(const std::string& target) {
  // Set before emitting, so page-load handlers already see the new address.
  current_url = target;
  app_.emit_page_load(shared_from_this(), PageLoadEvent{PageLoadKind::Finished, target});
}
void FakeWindow::start_load(const std::string& target) {
  app_.emit_page_load(shared_from_this(), PageLoadEvent{PageLoadKind::Started, target});
}
void FakeWindow::request_close() {
  if (destroyed) return;
  auto self = shared_from_this();
  // The App's close-requested hook cancels by returning true. Otherwise the window is marked
  // destroyed and hidden before the Destroyed event goes out, then the App forgets its label,
  // while self keeps it alive through these calls.
  if (app_.emit_close_requested(self)) return;
  destroyed = true;
  visible = false;
  app_.emit_window_event(self, WindowEvent{WindowEventKind::Destroyed});
  app_.forget_window(description.label);
}
void FakeWindow::crash(ProcessFailedKind kind) {
  // The Statuses the handlers return are discarded.
  for (auto& handler : native.process_failed_handlers) (void)handler(kind);
}

bool FakeWindow::fail_load(const LoadFailure& failure) {
  // Handlers run in registration order; the first that returns true stops the rest.
  for (auto& handler : native.load_failed_handlers)
    if (handler(failure)) return true;
  return false;
}

// --- runtime ---
void FakeRuntime::spawn(std::function<void()> task) {
  // A spawned task is a timer due now: it runs on the next run_due, after any earlier timer due at
  // the same instant.
  spawn_after(Duration::zero(), std::move(task));
}
void FakeRuntime::spawn_after(Duration delay, std::function<void()> task) {
  // seq_ numbers each timer on creation, breaking ties between equal due times.
  timers_.push_back({now_ + delay, seq_++, std::move(task)});
}
// Blocking work runs on the same fake queue, not on a separate thread.
void FakeRuntime::spawn_blocking(std::function<void()> work) { spawn(std::move(work)); }

int FakeRuntime::run_due() {
  int ran = 0;
  for (;;) {
    // Each round takes the earliest timer, lowest seq on a tie. Example: timers at now (seq 3),
    // now (seq 1) and now+5s run seq 1, then seq 3, leaving the third. A task that spawns another
    // due now is run in the same call, since the search repeats after each task.
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.at != b.at ? a.at < b.at : a.seq < b.seq;
    });
    if (due == timers_.end() || due->at > now_) return ran;
    // The task is moved out and erased before it runs, so it may add timers without invalidating
    // the iterator.
    auto task = std::move(due->task);
    timers_.erase(due);
    task();
    ++ran;
  }
}

void FakeRuntime::advance(Duration by) { now_ += by; }

std::optional<Instant> FakeRuntime::next_due() const {
  std::optional<Instant> next;
  // Linear scan over all timers; empty when none is pending.
  for (const auto& t : timers_)
    if (!next || t.at < *next) next = t.at;
  return next;
}

// --- services ---
void FakeNotificationService::show(const NotificationRequest& request,
                                   std::function<void(Result<ShownNotification>)> done) {
  // A failed show is not recorded and takes no id. Ids count shown requests from 1; clicks are
  // reported only when reports_clicks is set and the request has a click handler.
  if (fail_with) {
    if (done) done(Error(*fail_with));
    return;
  }
  shown.push_back(request);
  if (done)
    done(ShownNotification{static_cast<uint32_t>(shown.size()),
                           reports_clicks && static_cast<bool>(request.on_click)});
}

bool FakeNotificationService::click(uint32_t id) {
  // Id 0 and ids beyond the last shown return false without running anything; a closed id can
  // still be clicked.
  if (id == 0 || id > shown.size() || !shown[id - 1].on_click) return false;
  shown[id - 1].on_click();
  return true;
}
Status FakeOpener::open_url(const std::string& url) {
  if (fail_with) return Error(*fail_with);
  opened.push_back(url);
  return ok();
}
Status FakeOpener::reveal_in_folder(const std::string& path) {
  if (fail_with) return Error(*fail_with);
  revealed.push_back(path);
  return ok();
}
Status FakeShortcutService::register_shortcut(const Shortcut& shortcut) {
  if (fail_with) return Error(*fail_with);
  registered.push_back(shortcut);
  return ok();
}
Status FakeShortcutService::unregister_shortcut(const Shortcut& shortcut) {
  // Removes every equal registration and always succeeds, even with fail_with set.
  std::erase(registered, shortcut);
  return ok();
}

// --- backend ---
FakeBackend::FakeBackend() = default;

// Other threads (a single-instance listener, a window-building thread) may post too.
void FakeBackend::post(std::function<void()> closure) {
  // The mutex lets other threads post while the UI thread takes closures.
  std::lock_guard lock(posted_mutex_);
  posted_.push_back(std::move(closure));
}

std::optional<std::function<void()>> FakeBackend::take_posted() {
  // One closure is popped under the lock and returned, so it runs without the lock held and may
  // post again.
  std::lock_guard lock(posted_mutex_);
  if (posted_.empty()) return std::nullopt;
  auto closure = std::move(posted_.front());
  posted_.pop_front();
  return closure;
}

int FakeBackend::run_loop(std::function<void()> started) {
  // Does not block: runs started, drains once, and returns the quit code, or 0 when quit_loop
  // never ran.
  if (started) started();
  drain();
  return exit_code.value_or(0);
}

// Only records the code; a drain in progress continues.
void FakeBackend::quit_loop(int code) { exit_code = code; }

Result<WindowHandle> FakeBackend::create_window(App& app, const WindowDescription& description) {
  if (window_build_error) return Error(*window_build_error);
  auto window = std::make_shared<FakeWindow>(*this, app, description);
  windows.push_back(window);
  // The App learns of the window before the handle is returned.
  app.register_window(window);
  return WindowHandle(window);
}

Result<std::string> FakeBackend::build_tray(App&, const TrayDescription& description) {
  if (tray_build_error) return Error(*tray_build_error);
  // Without an id, trays are named "tray-1", "tray-2" and so on, and the counter advances only for
  // such trays; a given id is used as is, even when another tray already has it.
  std::string id = description.id.value_or("tray-" + std::to_string(next_tray_++));
  trays.push_back({id, description});
  return id;
}

bool FakeBackend::remove_tray(const std::string& id) {
  auto it = std::find_if(trays.begin(), trays.end(), [&](const FakeTray& t) { return t.id == id; });
  if (it == trays.end()) return false;
  removed_trays.push_back(id);
  trays.erase(it);
  return true;
}

Result<std::unique_ptr<ShortcutService>> FakeBackend::make_shortcut_service(
    App&, ShortcutHandler handler) {
  if (shortcut_service_error) return Error(*shortcut_service_error);
  auto service = std::make_unique<FakeShortcutService>();
  service->handler = std::move(handler);
  last_shortcut_service = service.get();
  return std::unique_ptr<ShortcutService>(std::move(service));
}

Result<Image> FakeBackend::load_image_file(const std::string& path) {
  auto it = image_files.find(path);
  if (it == image_files.end()) return Error("No such file or directory", ErrorKind::NotFound);
  return it->second;
}

Result<Image> FakeBackend::decode_image(std::string_view bytes, uint32_t) {
  // The whole byte string is the map key; the maximum edge is ignored.
  auto it = image_data.find(std::string(bytes));
  if (it == image_data.end())
    return Error("Unrecognized image file format", ErrorKind::InvalidData);
  return it->second;
}

void FakeBackend::drain() {
  // Posted closures run first, one at a time; when none is queued, due timers run. It stops when a
  // round runs no timer and the queue is still empty, checked under the lock because a timer or
  // another thread may have posted meanwhile. The guard ends a drain whose work keeps rescheduling
  // itself after 100000 rounds.
  for (int guard = 0; guard < 100000; ++guard) {
    if (auto closure = take_posted()) {
      (*closure)();
      continue;
    }
    if (runtime_.run_due() == 0) {
      std::lock_guard lock(posted_mutex_);
      if (posted_.empty()) return;
    }
  }
}

void FakeBackend::advance(Duration by) {
  // Example: at time T with timers at T+2s and T+7s, advance(5s) drains, moves to T+2s and drains,
  // stops since T+7s lies past T+5s, then moves the clock to T+5s and drains again.
  drain();
  const Instant target = runtime_.now() + by;
  // Step from timer to timer so that each task sees the clock at its own due time.
  while (auto next = runtime_.next_due()) {
    if (*next > target) break;
    runtime_.advance(*next - runtime_.now());
    drain();
  }
  runtime_.advance(target - runtime_.now());
  drain();
}

std::shared_ptr<FakeWindow> FakeBackend::window(const std::string& label) const {
  // Searches newest first and skips destroyed windows, so a label reused after a close finds the
  // new window.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((*it)->label() == label && !(*it)->destroyed) return *it;
  return nullptr;
}

FakeApp make_fake_app(Context context) {
  auto backend = std::make_unique<FakeBackend>();
  // The App owns the backend; the raw pointer stays valid only while the App lives.
  FakeBackend* raw = backend.get();
  auto app = std::make_shared<App>(std::move(backend), std::move(context));
  return FakeApp{raw, app};
}

}  // namespace orlo::shell::fake
