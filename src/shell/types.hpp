// Plain value types shared by the layer's interfaces.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlo::shell {

// The scheme and origin under which the shell serves its embedded asset table.
inline constexpr const char* kLocalAssetScheme = "orlo";
inline constexpr const char* kLocalAssetOrigin = "orlo://localhost";
// The page-side internals object the shell installs in every frame before any page script.
inline constexpr const char* kShellInternalsName = "__ORLO_SHELL_INTERNALS__";
// Command names of the shell's own facilities as pages send them.
inline constexpr const char* kShellOpenCommand = "shell_open";
inline constexpr const char* kShellWindowCommandPrefix = "shell_window_command:";

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

enum class Theme { Light, Dark };

// An RGBA image, 4 bytes a pixel, rows top to bottom.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  bool operator==(const Image&) const = default;
};

struct Monitor {
  // Work area in physical pixels and the scale factor (DPI / 96).
  double work_width = 0;
  double work_height = 0;
  double scale = 1.0;
};

enum class PageLoadKind { Started, Finished };
struct PageLoadEvent {
  PageLoadKind kind = PageLoadKind::Finished;
  std::string url;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Resized, Moved };
struct WindowEvent {
  WindowEventKind kind = WindowEventKind::CloseRequested;
  // For CloseRequested: set through prevent_close() to keep the window open.
  bool* close_prevented = nullptr;
  void prevent_close() const {
    if (close_prevented) *close_prevented = true;
  }
};

enum class RunEventKind { Ready, ExitRequested, Exit };
struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  int exit_code = 0;
};

// What a page's new-window request reports: optional size and position, and the opener's
// browsing context, which a window created for the request must share.
struct PopupFeatures {
  std::optional<Size> size;
  std::optional<Position> position;
  std::shared_ptr<void> opener;  // backend-specific related view; opaque to the program
};

// When a cookie goes along with requests another site's page makes.
enum class SameSite { None, Lax, Strict };

struct Cookie {
  std::string name;
  std::string value;
  SameSite same_site = SameSite::None;
};

// How a web view's own download ended.
struct DownloadEnd {
  bool succeeded = false;
  bool cancelled = false;  // stopped by the program or the user, not failed
  std::string error;       // the engine's text for a failure
};

// The shell's counterpart of a WebView2 DownloadStarting event. The handler runs on the UI
// thread before the download proceeds and may change the fields after the first five.
struct DownloadStarting {
  std::string uri;
  std::string method;  // the request's HTTP method ("GET" for links)
  std::string mime_type;
  std::string suggested_file_name;
  std::string user_agent;        // the web view's
  std::string result_file_path;  // where the download will be written
  bool cancel = false;
  bool handled = false;  // true: the shell shows no download UI of its own
  // Told once, on the UI thread, when a download that went ahead has ended.
  std::function<void(const DownloadEnd&)> on_end;
};

// Why a page could not be loaded, in the broad kinds a user can be told about.
enum class LoadFailureKind {
  HostNotFound,   // the server's name did not resolve (no network, a mistyped host)
  CannotConnect,  // refused, unreachable, or the connection broke
  TimedOut,
  Certificate,  // the site's TLS certificate was refused
  Other,
};
struct LoadFailure {
  std::string url;  // the address that failed
  LoadFailureKind kind = LoadFailureKind::Other;
  std::string message;  // the engine's own text, for the log
};

// Why a web view's process ended, after WebView2's process-failed kinds.
enum class ProcessFailedKind {
  BrowserProcessExited = 0,
  RenderProcessExited = 1,
  RenderProcessUnresponsive = 2,
  Other = 3,
};

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };
struct TrayEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState state = MouseButtonState::Up;
};

}  // namespace orlo::shell
