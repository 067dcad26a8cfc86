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
                                    shell::Instant now) {
  if (kind != shell::ProcessFailedKind::RenderProcessExited) return shell::ok();
  if (allow_crash_recovery(now)) return webview.reload();
  return shell::ok();
}

void watch_renderer_crash(shell::NativeWebView& webview, std::function<shell::Instant()> clock) {
  // The web view owns the handler and outlives none of its calls, so a reference is enough.
  shell::NativeWebView* view = &webview;
  auto status = webview.on_process_failed([view, clock](shell::ProcessFailedKind kind) {
    return handle_process_failed(*view, kind, clock());
  });
  if (!status)
    shell::log_line("[Orlo] Failed to watch for a WebView2 renderer crash: " + status.error().text);
}

}  // namespace orlo
