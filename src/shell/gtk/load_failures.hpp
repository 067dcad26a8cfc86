// Pages that cannot be shown: a failed load of the main frame goes to the program's load-failed
// handlers (which may show a page of their own in its place, see
// GtkNativeWebView::show_error_page; its keys are browser_keys.hpp's).
#pragma once

#include <webkit2/webkit2.h>

#include <optional>

#include "shell/types.hpp"

namespace orlo::shell::gtk {

class GtkShellWindow;

void watch_load_failures(GtkShellWindow& window);

// The kind of a failure WebKit reports; none for loads that were stopped or handed over (a
// navigation that replaced them, a response turned into a download).
std::optional<LoadFailureKind> load_failure_kind(const GError* error);

}  // namespace orlo::shell::gtk
