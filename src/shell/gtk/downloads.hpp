// The web view's own downloads: each one is offered to its window's download-starting
// handlers before WebKit writes anything.
#pragma once

#include <webkit2/webkit2.h>

namespace orlo::shell::gtk {

// Connects the context's download-started signal.
void watch_downloads(WebKitWebContext* context);

// A response the view cannot show becomes a download instead of being dropped. True when the
// decision was taken.
bool download_unshowable_response(WebKitPolicyDecision* decision);

}  // namespace orlo::shell::gtk
