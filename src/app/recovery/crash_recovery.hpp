// Reloading a page whose renderer process died, at most twice in any 60 seconds. The limit is
// kept per thread that handles crash events (the UI thread), so it holds for all windows
// together.
#pragma once

#include <functional>
#include <vector>

#include "app/recovery/error_pages.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace orlo {

// True while fewer than 60 whole seconds separate the instant from now (an instant in the
// future counts as now).
bool is_recent_crash(shell::Instant now, shell::Instant instant);

// The instants of the recoveries allowed within the last minute.
class CrashRecoveryLimit {
 public:
  // Forgets instants that aged out; allows (and remembers now) when fewer than 2 remain.
  bool allow(shell::Instant now);

 private:
  std::vector<shell::Instant> recent_;
};

// The calling thread's limit.
bool allow_crash_recovery(shell::Instant now);

// The process-failed handler: reloads the web view after its renderer exited, within the limit.
// Past the limit it shows the page that says the page stopped, from which the user can load
// it again (a reload the user asks for is always allowed).
shell::Status handle_process_failed(shell::NativeWebView& webview, shell::ProcessFailedKind kind,
                                    shell::Instant now, const ErrorPageSettings& settings = {});

// Native step: installs the handler; `clock` gives the monotonic time of each crash. A failure
// is logged and leaves the web view without recovery.
void watch_renderer_crash(shell::NativeWebView& webview, std::function<shell::Instant()> clock,
                          ErrorPageSettings settings = {});

}  // namespace orlo
