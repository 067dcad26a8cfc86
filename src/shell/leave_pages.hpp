// Leaving the program's pages together, as quitting does: each window's page has its say
// (beforeunload), one window after another, and one choosing to stay keeps them all.
#pragma once

#include <functional>

#include "shell/app.hpp"

namespace orlo::shell {

// Asks the pages of every window, in creation order; `then` runs (on the UI thread) once all
// may be left. A request made while one is still asking is dropped: its user is answering the
// first one's question.
void leave_pages_then(App& app, std::function<void()> then);

}  // namespace orlo::shell
