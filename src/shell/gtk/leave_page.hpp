// Leaving a page with unsaved work: the page's beforeunload is given its say through
// webkit_web_view_try_close, and the engine's "leave this page?" question is asked in the
// program's own prompt.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace orlo::shell::gtk {

class GtkShellWindow;

// Set up once per view.
void watch_leaving(GtkShellWindow& window);

// Asks the page; `answer` gets true when it may be left (no beforeunload objection, the user
// chose to leave, or no answer within a few seconds), false when the user chose to stay.
// Asks made while one is under way share its answer. UI thread.
void ask_to_leave(WebKitWebView* view, std::function<void(bool leave)> answer);

// The view's "close" signal: true when it answers an ask_to_leave (the page agreed to be left),
// false when the page itself asked to close its window (window.close()).
bool close_answers_leaving(WebKitWebView* view);

}  // namespace orlo::shell::gtk
