// A window of the application: one native window holding one web view, addressed by label.
//
// Every operation may be called from any thread; the backend carries it out on the UI thread
// (waiting for it when the operation answers something). Operations on a window that has been
// destroyed fail with an error text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/lazy_image.hpp"
#include "shell/result.hpp"
#include "shell/types.hpp"

namespace orlo::shell {

// The geometry aspects the window-geometry store keeps, as a flag set.
namespace geometry_flags {
inline constexpr uint32_t kSize = 1;
inline constexpr uint32_t kPosition = 2;
inline constexpr uint32_t kMaximized = 4;
inline constexpr uint32_t kVisible = 8;
inline constexpr uint32_t kDecorations = 16;
inline constexpr uint32_t kFullscreen = 32;
}  // namespace geometry_flags

struct WindowGeometry {
  double x = 0, y = 0;           // outer position, physical pixels
  double width = 0, height = 0;  // inner size, physical pixels
  bool maximized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
};

class Window;
using WindowHandle = std::shared_ptr<Window>;

// The profile a web view belongs to: its name (the profile data folder) and private mode.
struct WebViewProfile {
  std::string name;
  bool private_mode = false;
  // Unpacked browser extensions can be added to it.
  bool extensions_enabled = false;
};

// A hidden extra web view in the profile of the web view that made it; never shown, and
// not a window. UI thread only. Completions arrive on the UI thread.
class HiddenWebView {
 public:
  virtual ~HiddenWebView() = default;
  virtual Status navigate(const std::string& url) = 0;
  // Runs a script; the completion gets the result as JSON text. When the call itself fails
  // the completion is not called.
  virtual Status execute_script(const std::string& script,
                                std::function<void(Result<std::string>)> done) = 0;
  // Ends the view; later operations fail.
  virtual Status close() = 0;
};
using HiddenWebViewHandle = std::shared_ptr<HiddenWebView>;

// The WebView2 counterparts that the program reaches through `with_native_webview`. Only ever
// used on the UI thread. Registrations last for the web view's life.
class NativeWebView {
 public:
  virtual ~NativeWebView() = default;
  virtual Status navigate(const std::string& url) = 0;
  virtual Status reload() = 0;
  virtual Status go_back() = 0;
  virtual Status go_forward() = 0;
  virtual Status set_password_autosave(bool enabled) = 0;
  virtual Status on_process_failed(std::function<Status(ProcessFailedKind)> handler) = 0;
  // The page asked to close its window (window.close()).
  virtual Status on_window_close_requested(std::function<void()> handler) = 0;
  virtual Status on_download_starting(std::function<void(DownloadStarting&)> handler) = 0;
  // A page of the main frame could not be loaded (loads that were stopped or turned into
  // downloads are not failures). A handler that answers true has shown a page of its own.
  virtual Status on_load_failed(std::function<bool(const LoadFailure&)> handler) = 0;
  // Shows a page of the program's own in place of the page at `address`, as WebView2 shows its
  // error pages: the web view keeps `address` as its address, and Ctrl+R and F5 load it again.
  virtual Status show_error_page(const std::string& html, const std::string& address) = 0;
  // The same for a page that could not be reached, as browsers show their network-error pages:
  // while it is on show the web view loads `address` again by itself, at once when the system
  // reports the network back, and otherwise after a pause that grows from a few seconds to a
  // minute.
  virtual Status show_unreachable_page(const std::string& html, const std::string& address) = 0;
  // The address of the page the web view shows (WebView2's Source); empty before the first.
  virtual std::string source() = 0;
  // Runs a script; the completion gets the result as JSON text.
  virtual void execute_script(const std::string& script,
                              std::function<void(Result<std::string>)> done) = 0;

  // --- the profile and its browser extensions (WebView2 profile extensions) ---
  // A backend without them keeps these defaults, which fail.
  virtual Result<WebViewProfile> profile() { return Error("the web view has no profile"); }
  // Adds the unpacked extension in `folder` to the profile; the completion gets its id, which
  // stays the same for the same folder. Fails at once when the call cannot be made.
  virtual Status add_browser_extension(const std::string& folder,
                                       std::function<void(Result<std::string>)> done) {
    (void)folder;
    (void)done;
    return Error("this web view cannot add extensions");
  }
  // The ids of the profile's extensions.
  virtual Status list_browser_extensions(
      std::function<void(Result<std::vector<std::string>>)> done) {
    (void)done;
    return Error("this web view cannot list extensions");
  }
  virtual Status remove_browser_extension(const std::string& id, std::function<void(Status)> done) {
    (void)id;
    (void)done;
    return Error("this web view cannot remove extensions");
  }
  // Creates a hidden web view in the named profile (this web view's own); the completion gets
  // it, blank.
  virtual Status create_hidden_webview(const WebViewProfile& profile,
                                       std::function<void(Result<HiddenWebViewHandle>)> done) {
    (void)profile;
    (void)done;
    return Error("this web view cannot create hidden web views");
  }
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  // --- the window ---
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status focus() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status toggle_maximize() = 0;
  virtual Status set_fullscreen(bool on) = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Status set_decorations(bool on) = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_resizable(bool on) = 0;
  virtual Status set_size(Size logical) = 0;
  virtual Status set_min_size(std::optional<Size> logical) = 0;
  virtual Status set_title(const std::string& title) = 0;
  virtual Result<std::string> title() = 0;
  // None follows the system theme.
  virtual Status set_theme(std::optional<Theme> theme) = 0;
  // The theme the window shows now (the system's when none is set).
  virtual Result<Theme> theme() = 0;
  virtual Status set_icon(const LazyImage& icon) = 0;
  virtual Status set_badge_count(std::optional<int64_t> count) = 0;
  // A badge without a number: something wants the user's attention. A later count replaces it.
  virtual Status set_badge_flag() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Status start_dragging() = 0;
  // Asks the window to close: the window-event hook sees a close request and may cancel it.
  virtual Status close() = 0;
  // What the window-geometry store saves, and putting a saved state back (the aspects in
  // `flags` only).
  virtual Result<WindowGeometry> geometry() = 0;
  virtual Status apply_geometry(const WindowGeometry& geometry, uint32_t flags) = 0;
  // The native window id (an X11 window id on the gtk backend).
  virtual Result<uintptr_t> native_handle() = 0;

  // --- its web view ---
  virtual Status navigate(const std::string& url) = 0;
  virtual Status reload() = 0;
  virtual Status set_zoom(double factor) = 0;
  virtual Result<std::string> url() = 0;
  // Runs a script in the main frame; fire and forget.
  virtual Status eval(const std::string& script) = 0;
  // The cookies that apply to a request to the address, delivered on a runtime thread or
  // the UI thread; the caller must not rely on which.
  virtual void cookies_for_url(const std::string& url,
                               std::function<void(Result<std::vector<Cookie>>)> done) = 0;
  // Hands a step to the UI thread together with the native web view. Fails when the step
  // cannot be handed over (the window is gone).
  virtual Status with_native_webview(std::function<void(NativeWebView&)> step) = 0;
};

// What the new-window handler answers.
struct NewWindowResponse {
  enum class Kind { Create, Deny, Allow };
  Kind kind = Kind::Deny;
  WindowHandle window;  // for Create

  static NewWindowResponse create(WindowHandle w) { return {Kind::Create, std::move(w)}; }
  static NewWindowResponse deny() { return {Kind::Deny, nullptr}; }
};

struct NewWindowRequest {
  std::string url;  // the target address as the page asked for it
  PopupFeatures features;
};

using NewWindowHandler = std::function<NewWindowResponse(const NewWindowRequest&)>;
using DocumentTitleHandler = std::function<void(const WindowHandle&, const std::string& title)>;
using NavigationHandler = std::function<bool(const std::string& url)>;

struct UserScript {
  std::string source;
  bool all_frames = false;  // false: main frame only
};

// The description a window is built from (the shell's window builder). Fields keep the
// shell's defaults unless the program sets them.
struct WindowDescription {
  std::string label;
  // The start address: a URL text, or a path among the local assets (served under the local
  // asset origin) when `start_is_app_path` is set and the text is not an absolute URL.
  std::string start_url;
  bool start_is_app_path = false;
  // The start address stands in for an address the program opens before the event loop turns
  // again: the view is left at its initial blank document instead of loading it.
  bool start_url_replaced_at_once = false;

  std::string title;
  bool visible = true;
  std::optional<std::string> user_agent;
  bool resizable = true;
  bool maximized = false;
  std::optional<Size> inner_size;
  bool always_on_top = false;
  bool incognito = false;
  bool fullscreen = false;
  std::optional<Size> min_inner_size;
  bool drag_drop_enabled = true;
  NewWindowHandler new_window_handler;
  std::vector<UserScript> scripts;  // in registration order
  std::optional<std::string> data_directory;
  // Where the web engine keeps its cache (the profile's data folder has no cache).
  std::optional<std::string> cache_directory;
  std::optional<Theme> theme;
  bool decorations = true;
  std::string browser_args;
  std::optional<std::string> proxy_url;
  bool browser_extensions_enabled = false;
  std::optional<PopupFeatures> popup_features;
  bool focused = true;
  DocumentTitleHandler document_title_handler;
  NavigationHandler navigation_handler;
};

}  // namespace orlo::shell
