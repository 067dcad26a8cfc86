#include "app/recovery/crash_recovery.hpp"

#include <algorithm>
#include <chrono>

#include "shell/log.hpp"

namespace orlo {

bool is_recent_crash(shell::Instant now, shell::Instant instant) {
  if (instant >= now) return true;
  return std::chrono::duration_cast<std::chrono::seconds>(now - instant).count() < 60;
}

bool CrashRecoveryLimit::allow(shell::Instant now) {
  std::erase_if(recent_, [now](shell::Instant at) { return !is_recent_crash(now, at); });
  if (recent_.size() >= 2) return false;
  recent_.push_back(now);
  return true;
}

bool allow_crash_recovery(shell::Instant now) {
  thread_local CrashRecoveryLimit limit;
  return limit.allow(now);
}

shell::Status handle_process_failed(shell::NativeWebView& webview, shell::ProcessFailedKind kind,
                                    shell::Instant now, const ErrorPageSettings& settings) {
  if (kind != shell::ProcessFailedKind::RenderProcessExited) return shell::ok();
  if (allow_crash_recovery(now)) return webview.reload();
  // Without a page of its own the view would keep the dead page's last frame, deaf to input.
  const std::string address = webview.source();
  shell::log_line("[Orlo] The page " + address +
                  " stopped again within a minute; it is not reloaded by itself");
  return webview.show_error_page(stopped_page(settings, address), address);
}

void watch_renderer_crash(shell::NativeWebView& webview, std::function<shell::Instant()> clock,
                          ErrorPageSettings settings) {
  // The web view owns the handler and outlives none of its calls, so a reference is enough.
  shell::NativeWebView* view = &webview;
  auto status = webview.on_process_failed([view, clock, settings](shell::ProcessFailedKind kind) {
    return handle_process_failed(*view, kind, clock(), settings);
  });
  if (!status)
    shell::log_line("[Orlo] Failed to watch for a WebView2 renderer crash: " + status.error().text);
}

}  // namespace orlo
