/*
 * Implements the NativeWebView operations over the window's WebKitWebView, and most of them first
 * pass view_ready so no WebKit call reaches a destroyed window or a missing view. Handlers given
 * to the on_* methods pile up in vectors; the methods the view's signals raise run them, each over
 * a copy of its vector. Error pages live in error_page_. show_unreachable_page also starts a
 * timeout and a network-changed watch, both holding `this`, that load the address again through
 * retry_unreachable with a growing pause, and stop_retrying ends both. Extension and profile work
 * goes through the backend's Profiles, and its completions are posted to the UI thread through
 * later.
 */
#include "shell/gtk/native_webview.hpp"

#include <utility>

#include "shell/gtk/extension_runtime.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/hidden_webview.hpp"
#include "shell/gtk/profiles.hpp"
#include "shell/log.hpp"
#include "shell/start_marks.hpp"

namespace orlo::shell::gtk {

// Fails once the window is destroyed or no longer has a view; the callers below return this error
// in place of touching WebKit.
Status GtkNativeWebView::view_ready() const {
  if (window_.destroyed() || !window_.view()) return Error("the web view is gone");
  return ok();
}

Status GtkNativeWebView::navigate(const std::string& url) {
  TRY(view_ready());
  start_mark("address requested");
  webkit_web_view_load_uri(window_.view(), url.c_str());
  return ok();
}

Status GtkNativeWebView::reload() {
  TRY(view_ready());
  webkit_web_view_reload(window_.view());
  return ok();
}

Status GtkNativeWebView::go_back() {
  TRY(view_ready());
  webkit_web_view_go_back(window_.view());
  return ok();
}

Status GtkNativeWebView::go_forward() {
  TRY(view_ready());
  webkit_web_view_go_forward(window_.view());
  return ok();
}

Status GtkNativeWebView::set_password_autosave(bool enabled) {
  password_autosave_ = enabled;
  return ok();
}

// Registering never replaces an earlier handler, and none is ever removed, so each call adds one
// more run per event.
Status GtkNativeWebView::on_process_failed(std::function<Status(ProcessFailedKind)> handler) {
  process_failed_.push_back(std::move(handler));
  return ok();
}

Status GtkNativeWebView::on_window_close_requested(std::function<void()> handler) {
  close_requested_.push_back(std::move(handler));
  return ok();
}

Status GtkNativeWebView::on_download_starting(std::function<void(DownloadStarting&)> handler) {
  download_starting_.push_back(std::move(handler));
  return ok();
}

Status GtkNativeWebView::on_load_failed(std::function<bool(const LoadFailure&)> handler) {
  load_failed_.push_back(std::move(handler));
  return ok();
}

Status GtkNativeWebView::show_error_page(const std::string& html, const std::string& address) {
  // stop_retrying drops any timer, network watch and count left by an earlier unreachable page
  // before the new error page takes over.
  if (auto status = view_ready(); !status) return status;
  stop_retrying();
  // Its keys work from now on: one pressed before the page is drawn loads the address once it is.
  error_page_.requested(address);
  // Loaded as the content of `address`: the view reports that address, its history keeps it in
  // the failed page's place, and a reload loads it again.
  webkit_web_view_load_alternate_html(window_.view(), html.c_str(), address.c_str(), nullptr);
  return ok();
}

namespace {

// The pause before the n-th load again (from 0): 3 seconds, doubling up to a minute.
guint retry_pause_seconds(int retries) { return retries >= 5 ? 60 : 3u << retries; }

}  // namespace

// The timeout and the network handler both carry `this` as their data; removing them here keeps
// either from firing on a destroyed object.
GtkNativeWebView::~GtkNativeWebView() { stop_retrying(); }

Status GtkNativeWebView::show_unreachable_page(const std::string& html,
                                               const std::string& address) {
  // A failed load again of the same page keeps counting; any other address starts afresh.
  const int retries = error_page_.address() == address ? retries_ : 0;
  // show_error_page zeroes retries_ through stop_retrying, so the count is taken before it and put
  // back after it.
  TRY(show_error_page(html, address));
  retries_ = retries;
  // Pauses for a repeatedly failing address, as the count rises after each load again: 0 gives 3
  // s, 1 gives 6 s, 2 gives 12 s, 3 gives 24 s, 4 gives 48 s, and 5 or more gives 60 s.
  retry_source_ = g_timeout_add_seconds(retry_pause_seconds(retries_), on_retry_due, this);
  // show_error_page has just disconnected any earlier handler, so the guard only keeps a second
  // connection from being made here.
  if (!network_handler_)
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(on_network_changed), this);
  return ok();
}

// The id is cleared before the retry so that retry_unreachable's own g_source_remove does not
// remove the source now being dispatched; G_SOURCE_REMOVE then lets GLib drop it.
gboolean GtkNativeWebView::on_retry_due(gpointer self) {
  auto* view = static_cast<GtkNativeWebView*>(self);
  const guint source = std::exchange(view->retry_source_, 0);
  if (view->retry_unreachable()) return G_SOURCE_REMOVE;
  // Not yet on show (its own load has not committed): the next turn of the same pause.
  view->retry_source_ = source;
  return G_SOURCE_CONTINUE;
}

// Only a change to an available network retries; when the page is not yet on show the result is
// ignored and the timer goes on waiting.
void GtkNativeWebView::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  if (available) static_cast<GtkNativeWebView*>(self)->retry_unreachable();
}

// Returns true when nothing is left to wait for: no error page address, no view, or a load just
// started; false only while error_page_ reports its page still loading.
bool GtkNativeWebView::retry_unreachable() {
  if (!error_page_.address() || !view_ready()) return true;
  if (error_page_.loading()) return false;
  // A load that fails shows the page again, with the next pause; one that succeeds replaces it.
  ++retries_;
  // The load has started, so the pending timer is removed to keep it from loading a second time;
  // the next pause is set only if the page is shown again.
  if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
  load_address_of_error_page();
  return true;
}

// Zeroes the count too; show_unreachable_page puts it back when the same address fails again.
void GtkNativeWebView::stop_retrying() {
  if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
  if (network_handler_)
    g_signal_handler_disconnect(g_network_monitor_get_default(),
                                std::exchange(network_handler_, 0));
  retries_ = 0;
}

// Empty when the view is gone or WebKit has no address for it yet.
std::string GtkNativeWebView::source() {
  if (!view_ready()) return {};
  const char* uri = webkit_web_view_get_uri(window_.view());
  return uri ? uri : "";
}

void GtkNativeWebView::execute_script(const std::string& script,
                                      std::function<void(Result<std::string>)> done) {
  // In this case `done` gets the error at once, on the caller's stack, not later on the UI thread
  // as the extension completions are.
  if (auto status = view_ready(); !status) {
    if (done) done(status.error());
    return;
  }
  evaluate_script(window_.view(), script, std::move(done));
}

void GtkNativeWebView::later(std::function<void()> completion) {
  window_.app().post_to_ui_thread(std::move(completion));
}

// The runtime is found by the view's web context, so every window that shares the profile's
// context gets the same one.
Result<ExtensionRuntime*> GtkNativeWebView::extensions() const {
  TRY(view_ready());
  ExtensionRuntime* registry =
      window_.backend().profiles().extensions_of(webkit_web_view_get_context(window_.view()));
  if (!registry) return Error("browser extensions are not enabled in this profile");
  return registry;
}

Result<WebViewProfile> GtkNativeWebView::profile() {
  TRY(view_ready());
  const auto& d = window_.description();
  WebViewProfile profile;
  profile.name = d.data_directory.value_or("");
  profile.private_mode = d.incognito;
  // True only when the context has an extension runtime, which Profiles makes for windows whose
  // description enables extensions.
  profile.extensions_enabled = window_.backend().profiles().extensions_of(
                                   webkit_web_view_get_context(window_.view())) != nullptr;
  return profile;
}

Status GtkNativeWebView::add_browser_extension(const std::string& folder,
                                               std::function<void(Result<std::string>)> done) {
  // TRY returns the error before `add` is called; on success `add` takes over `done`.
  TRY(extensions())->add(folder, std::move(done));
  return ok();
}

Status GtkNativeWebView::list_browser_extensions(
    std::function<void(Result<std::vector<std::string>>)> done) {
  auto* registry = TRY(extensions());
  // The ids are copied now, and `done` runs on a later turn of the UI thread.
  later([ids = registry->ids(), done = std::move(done)] { done(ids); });
  return ok();
}

Status GtkNativeWebView::remove_browser_extension(const std::string& id,
                                                  std::function<void(Status)> done) {
  TRY(extensions())->remove(id, std::move(done));
  return ok();
}

Status GtkNativeWebView::create_hidden_webview(
    const WebViewProfile& profile, std::function<void(Result<HiddenWebViewHandle>)> done) {
  const auto own = TRY(this->profile());
  // Only the name and private mode are compared; the asked profile's extensions_enabled plays no
  // part.
  if (own.name != profile.name || own.private_mode != profile.private_mode)
    return Error("a hidden web view can only share this web view's own profile");
  // The extra reference keeps the context alive until the posted closure has built the hidden view
  // with it.
  GRef<WebKitWebContext> context = gref(webkit_web_view_get_context(window_.view()));
  Profiles& profiles = window_.backend().profiles();
  later([context, &profiles, done = std::move(done)] {
    auto view = std::make_shared<GtkHiddenWebView>(context.get());
    // Its pages are extension pages like any other: they get their extension's `chrome`.
    if (ExtensionRuntime* runtime = profiles.extensions_of(context.get()))
      runtime->attach_hidden(view->view());
    done(HiddenWebViewHandle(std::move(view)));
  });
  return ok();
}

// A failing handler is logged and the rest still run; the failure goes nowhere else.
void GtkNativeWebView::process_failed(ProcessFailedKind kind) {
  // Handlers may register further handlers; run the ones present now.
  auto handlers = process_failed_;
  for (auto& handler : handlers)
    if (auto status = handler(kind); !status)
      log_line("[shell] a process-failed handler failed: " + status.error().text);
}

void GtkNativeWebView::close_requested() {
  auto handlers = close_requested_;
  for (auto& handler : handlers) handler();
}

// The first handler that returns true stops the run, and the ones after it are not called.
bool GtkNativeWebView::load_failed(const LoadFailure& failure) {
  auto handlers = load_failed_;
  for (auto& handler : handlers)
    if (handler(failure)) return true;
  return false;
}

// Does nothing when no error page address is set or the view is gone.
void GtkNativeWebView::load_address_of_error_page() {
  if (error_page_.address() && view_ready())
    webkit_web_view_load_uri(window_.view(), error_page_.address()->c_str());
}

// The load happens only when error_page_ accepts the request; per show_error_page, a key pressed
// before the page is drawn is handled once it is.
void GtkNativeWebView::reload_asked_on_error_page() {
  if (error_page_.load_asked()) load_address_of_error_page();
}

// Which branch runs is decided by error_page_: a commit it reports loads the error page's address,
// and with no error page address left the timer and network watch stop.
void GtkNativeWebView::load_committed() {
  // The first commit after the request is the error page's own; any later one replaces it.
  if (error_page_.committed()) {
    load_address_of_error_page();
  } else if (!error_page_.address()) {
    stop_retrying();
  }
}

// Every handler runs on the same event object, so each sees what the earlier ones changed in it.
void GtkNativeWebView::download_starting(DownloadStarting& event) {
  auto handlers = download_starting_;
  for (auto& handler : handlers) handler(event);
}

}  // namespace orlo::shell::gtk
