// The web view's permission requests (microphone, camera, screen, location, the device list,
// the clipboard, notifications, protected content, storage access): asked in a prompt naming
// the site, answered from what the user said before for that site and kind.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/site_decisions.hpp"

namespace orlo::shell::gtk {

class GtkShellWindow;

// The remembered answers of the window's profile (one set per web context; a private profile
// keeps them in memory only).
SiteDecisions& site_decisions_of(GtkShellWindow& window);

// Prompts of the window; lives as long as its web view.
void watch_permission_requests(GtkShellWindow& window);

// The origin of the document that announced a request of `intent` kind in the last seconds
// (stamped by the web-process extension), taken once; none when no document did.
std::optional<std::string> take_announcement(WebKitWebView* view, const std::string& intent);

}  // namespace orlo::shell::gtk
